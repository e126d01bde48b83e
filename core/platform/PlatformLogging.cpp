/*
 * Defines the logging category that the platform sources share for debug lines.
 */
#include "platform/PlatformLogging.h"

namespace fernwake {

Q_LOGGING_CATEGORY(lcPlatform, "fernwake.platform")

} // namespace fernwake
