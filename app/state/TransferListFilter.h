#pragma once

// The transfer list as the transfers screen shows it: the filter chip, then the search text, then a
// stable sort. Pure; AppState::filteredTransfers() applies it to the current state at every read.

#include "model/TransferFilter.h"
#include "model/TransferItem.h"
#include "model/TransferSortOrder.h"

#include <QList>
#include <QString>

namespace fernwake::TransferListFilter {

// The search is the query trimmed and lower-cased, found as a plain substring of the lower-cased raw
// name, display title, alternate title, release group or info-hash.
bool matchesSearch(const TransferItem& transfer, const QString& loweredQuery);

QList<TransferItem> apply(
    const QList<TransferItem>& transfers, TransferFilter filter, const QString& searchQuery, TransferSortOrder order);

} // namespace fernwake::TransferListFilter
