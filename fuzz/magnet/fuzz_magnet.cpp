// The magnet parser on arbitrary text: it never throws, and what it accepts has a well-formed hash.
#include "model/MagnetURI.h"

#include <cstdint>
#include <cstdlib>

using namespace fernwake;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<MagnetURI> magnet = MagnetURI::parse(text);
    if (!magnet)
        return 0;
    if (magnet->rawURI() != text.trimmed() || magnet->infoHash().size() != 40)
        std::abort();
    for (const QChar c : magnet->infoHash()) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            std::abort();
    }
    for (const QUrl& url : magnet->webSeeds()) {
        if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            std::abort();
    }
    // Parsing is a function of the trimmed text.
    if (!(MagnetURI::parse(magnet->rawURI()) == magnet))
        std::abort();
    return 0;
}
