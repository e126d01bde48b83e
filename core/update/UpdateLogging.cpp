/*
 * Defines the category that the header only declares, once per program.
 */
#include "update/UpdateLogging.h"

namespace fernwake {

Q_LOGGING_CATEGORY(lcUpdate, "fernwake.update")

} // namespace fernwake
