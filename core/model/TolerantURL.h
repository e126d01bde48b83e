#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace fernwake {

// Reads an address that comes from outside (a .torrent file, a feed, a pasted link) the way a browser's
// address bar does: characters a URL may not hold as they are (a space, quotes, non-ASCII text) are
// percent-escaped rather than refused, and a "%" that starts no escape stands for itself. Text that is no
// URL at all still gives nothing: a control character anywhere, or a host or port that cannot be read.
// Whether the address is absolute or has a scheme is left to the caller.
std::optional<QUrl> readTolerantURL(const QString& text);

} // namespace fernwake
