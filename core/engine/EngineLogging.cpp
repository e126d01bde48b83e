/*
 * Defines the logging category that the engine's sources write to.
 */
#include "engine/EngineLogging.h"

namespace fernwake {

Q_LOGGING_CATEGORY(lcEngine, "fernwake.engine")

} // namespace fernwake
