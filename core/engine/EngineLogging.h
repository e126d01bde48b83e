#pragma once

// The logging category of the engine subsystem, "fernwake.engine". Enable its debug lines with
// QT_LOGGING_RULES="fernwake.engine.debug=true".

#include <QLoggingCategory>

namespace fernwake {

Q_DECLARE_LOGGING_CATEGORY(lcEngine)

} // namespace fernwake
