// Release names from anywhere: the parser must never crash, hang or give an empty display title, and its
// record must survive its own JSON form unchanged.

#include "model/ReleaseMetadataParser.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const QString& name)
{
    const fernwake::ParsedReleaseTitle record = fernwake::ReleaseMetadataParser::parse(name);
    if (record.displayTitle.isEmpty())
        std::abort();
    if (!(fernwake::ParsedReleaseTitle::fromJson(record.toJson()) == record))
        std::abort();
    if (record.summaryBadges().size() > 7)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    // The same bytes as UTF-16 reach text that no UTF-8 decoder makes, such as lone surrogates.
    if (size >= 2) {
        check(QString(reinterpret_cast<const QChar*>(data), static_cast<qsizetype>(size / 2)));
    }
    return 0;
}
