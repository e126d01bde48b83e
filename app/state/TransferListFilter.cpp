#include "state/TransferListFilter.h"

#include <QCollator>

#include <algorithm>

namespace fernwake::TransferListFilter {

namespace {

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Lower-casing both sides, as the search is defined. Where both are ASCII, a case-insensitive search
// gives the same answer without making a lower-cased copy, which is what keeps the list quick to read.
bool lowerContains(const QString& text, const QString& loweredQuery, bool asciiQuery)
{
    if (asciiQuery && isAscii(text))
        return text.contains(loweredQuery, Qt::CaseInsensitive);
    return text.toLower().contains(loweredQuery);
}

bool matchesSearch(const TransferItem& transfer, const QString& loweredQuery, bool asciiQuery)
{
    if (lowerContains(transfer.rawName, loweredQuery, asciiQuery))
        return true;
    const ParsedReleaseTitle& release = transfer.parsedRelease;
    if (lowerContains(release.displayTitle, loweredQuery, asciiQuery))
        return true;
    if (release.alternateTitle && lowerContains(*release.alternateTitle, loweredQuery, asciiQuery))
        return true;
    if (release.releaseGroup && lowerContains(*release.releaseGroup, loweredQuery, asciiQuery))
        return true;
    return lowerContains(transfer.infoHash, loweredQuery, asciiQuery);
}

} // namespace

bool matchesSearch(const TransferItem& transfer, const QString& loweredQuery)
{
    return matchesSearch(transfer, loweredQuery, isAscii(loweredQuery));
}

QList<TransferItem> apply(
    const QList<TransferItem>& transfers, TransferFilter filter, const QString& searchQuery, TransferSortOrder order)
{
    const QString query = searchQuery.trimmed().toLower();
    const bool asciiQuery = isAscii(query);
    QList<TransferItem> kept;
    kept.reserve(transfers.size());
    for (const TransferItem& transfer : transfers) {
        if (!filter.admits(transfer))
            continue;
        if (!query.isEmpty() && !matchesSearch(transfer, query, asciiQuery))
            continue;
        kept.append(transfer);
    }

    switch (order.value()) {
    case TransferSortOrder::recent:
        std::stable_sort(kept.begin(), kept.end(),
            [](const TransferItem& a, const TransferItem& b) { return a.engineID > b.engineID; });
        break;
    case TransferSortOrder::name: {
        // Finder order: case-insensitive, digit runs by value. One key per item, not one per comparison.
        // The C locale collates by code point and ignores the numeric mode; the Finder's order is a
        // language's, so a C locale sorts as English does.
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
        QList<std::pair<QCollatorSortKey, qsizetype>> keys;
        keys.reserve(kept.size());
        for (qsizetype i = 0; i < kept.size(); ++i)
            keys.append({collator.sortKey(kept.at(i).parsedRelease.displayTitle), i});
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<TransferItem> sorted;
        sorted.reserve(kept.size());
        for (const auto& key : keys)
            sorted.append(kept.at(key.second));
        kept = std::move(sorted);
        break;
    }
    case TransferSortOrder::progress:
        std::stable_sort(kept.begin(), kept.end(),
            [](const TransferItem& a, const TransferItem& b) { return a.progress() > b.progress(); });
        break;
    case TransferSortOrder::speed:
        std::stable_sort(kept.begin(), kept.end(), [](const TransferItem& a, const TransferItem& b) {
            return a.downloadSpeedBps + a.uploadSpeedBps > b.downloadSpeedBps + b.uploadSpeedBps;
        });
        break;
    case TransferSortOrder::size:
        std::stable_sort(kept.begin(), kept.end(),
            [](const TransferItem& a, const TransferItem& b) { return a.totalBytes > b.totalBytes; });
        break;
    }
    return kept;
}

} // namespace fernwake::TransferListFilter
