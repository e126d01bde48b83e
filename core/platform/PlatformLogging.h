#pragma once

// The logging category of the platform subsystem, "fernwake.platform". Enable its debug lines with
// QT_LOGGING_RULES="fernwake.platform.debug=true".

#include <QLoggingCategory>

namespace fernwake {

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

} // namespace fernwake
