#pragma once

// The logging category of the model subsystem, "fernwake.model". Enable its debug lines with
// QT_LOGGING_RULES="fernwake.model.debug=true".

#include <QLoggingCategory>

namespace fernwake {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

} // namespace fernwake
