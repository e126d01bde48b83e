/*
 * Defines the lcModel category object that the header only declares.
 */
#include "model/ModelLogging.h"

namespace fernwake {

Q_LOGGING_CATEGORY(lcModel, "fernwake.model")

} // namespace fernwake
