#include "model/TolerantURL.h"

#include <algorithm>

namespace fernwake {

std::optional<QUrl> readTolerantURL(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // A line break or tab inside an address is a sign of text that was cut or pasted wrongly, and escaping
    // it would hand a server bytes nobody typed.
    const bool hasControl = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0);
    });
    if (hasControl)
        return std::nullopt;
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace fernwake
