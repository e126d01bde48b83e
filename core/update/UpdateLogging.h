#pragma once

// The logging category of the update subsystem, "fernwake.update". Enable its debug lines with
// QT_LOGGING_RULES="fernwake.update.debug=true".

#include <QLoggingCategory>

namespace fernwake {

Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

} // namespace fernwake
