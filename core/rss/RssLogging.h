#pragma once

// The logging category of the rss subsystem, "fernwake.rss". Enable its debug lines with
// QT_LOGGING_RULES="fernwake.rss.debug=true".

#include <QLoggingCategory>

namespace fernwake {

Q_DECLARE_LOGGING_CATEGORY(lcRss)

} // namespace fernwake
