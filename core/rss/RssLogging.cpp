/*
 * Holds the single definition of the logging category its header declares.
 */
#include "rss/RssLogging.h"

namespace fernwake {

Q_LOGGING_CATEGORY(lcRss, "fernwake.rss")

} // namespace fernwake
