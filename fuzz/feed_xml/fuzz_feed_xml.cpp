// Feed documents from anywhere: the feed reader must never crash or hang, must refuse or read what it
// is given within bounded memory (the fuzzer's allocation limit catches growth), and every item it
// returns must carry an address and a title and survive its own JSON form.
//
// The bytes are read as a whole document and, placed inside an RSS item, as one item's contents, so
// that short inputs reach the item handling straight away.

#include "model/Error.h"
#include "rss/RSSAutomationService.h"
#include "rss/RSSFeedCandidate.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void read(const QByteArray& document)
{
    QList<fernwake::RSSFeedCandidate> items;
    try {
        items = fernwake::RSSAutomationService::parseXMLData(
            document, QStringLiteral("Fuzz"), QStringLiteral("archive.org"));
    } catch (const fernwake::Error&) {
        return; // a refusal with a message is a valid answer
    }
    // An item needs at least its start tag.
    if (items.size() > document.count('<'))
        std::abort();
    for (const fernwake::RSSFeedCandidate& item : items) {
        if (item.downloadURL().isEmpty() || item.title().isEmpty() || item.deduplicationKeys().isEmpty())
            std::abort();
        if (item.parsedRelease().displayTitle.isEmpty())
            std::abort();
        if (!(fernwake::RSSFeedCandidate::fromJson(item.toJson()) == item))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    read(bytes);
    read(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><item>") + bytes
        + QByteArrayLiteral("</item></channel></rss>"));
    return 0;
}
