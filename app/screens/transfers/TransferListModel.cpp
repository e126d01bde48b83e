/*
 * Applies each new pair of pending and transfer lists to the rows already held, as a diff by key.
 * When keys and order are unchanged, the changed entries are overwritten in place; otherwise rows
 * are removed, then reordered, then inserted and updated, and each step relies on the one before
 * it. A change of structure marks the key index stale before its closing signal, so a slot that
 * looks up a key during that signal gets a rebuilt index. Accessors that take a row number answer
 * one past the end with a default value.
 */
#include "screens/transfers/TransferListModel.h"

#include <algorithm>
#include <numeric>

namespace fernwake {

namespace {

// Names its record by position instead of copying it; the copy is made when the row is new or its
// content changed.
struct TargetRow {
    QString key;
    TransferListModel::RowKind kind;
    qsizetype source; // index into the pending or the transfer list given
};

// Positions (into values) of one longest strictly increasing subsequence, marked in the result.
std::vector<bool> longestIncreasingRun(const std::vector<int>& values)
{
    // tails[k] belongs to runs of length k + 1, and previous links each value to the one before it
    // in its run. For {2, 0, 1}, 0 replaces 2 as the tail of length 1, then 1 extends it to length
    // 2, and the result is {false, true, true}.
    std::vector<int> tails; // index into values of the smallest tail of each length
    std::vector<int> previous(values.size(), -1);
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        // The values under tails are ascending, so a binary search finds the first tail not
        // smaller than this value. Replacing an equal tail is what keeps the run strictly
        // increasing.
        auto it = std::lower_bound(
            tails.begin(), tails.end(), values[i], [&](int index, int value) { return values[index] < value; });
        if (it != tails.begin())
            previous[i] = *(it - 1);
        if (it == tails.end())
            tails.push_back(i);
        else
            *it = i;
    }
    std::vector<bool> kept(values.size(), false);
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[i])
        kept[i] = true;
    return kept;
}

// Rows changed in place, announced to the views in runs of neighbouring rows: one dataChanged a run.
class ChangedRuns {
public:
    explicit ChangedRuns(QAbstractListModel& model)
        : m_model(model)
    { }

    // Rows have to be marked in ascending order. Marks 2, 3 and 7 give one signal for 2 to 3 when
    // 7 arrives, and one for 7 at the final flush, without which the open run would go
    // unannounced.
    void mark(int row)
    {
        if (m_last != row - 1)
            flush();
        if (m_first < 0)
            m_first = row;
        m_last = row;
    }

    void flush()
    {
        if (m_first >= 0)
            emit m_model.dataChanged(m_model.index(m_first), m_model.index(m_last));
        m_first = m_last = -1;
    }

private:
    QAbstractListModel& m_model;
    int m_first = -1;
    int m_last = -1;
};

} // namespace

TransferListModel::TransferListModel(QObject* parent)
    : QAbstractListModel(parent)
{ }

QString TransferListModel::pendingKey(const PendingMagnetItem& item)
{
    return QStringLiteral("pending:") + item.id.toString(QUuid::WithoutBraces);
}

void TransferListModel::setRows(const QList<PendingMagnetItem>& pending, const QList<TransferItem>& transfers)
{
    // The usual poll: the same rows in the same order, some of them changed. Matched in one pass, without
    // building the key index.
    if (static_cast<qsizetype>(m_rows.size()) == pending.size() + transfers.size()) {
        bool sameKeys = true;
        // Stored keys are compared with plain ids, so a list with a repeated id, whose second row
        // is stored as "id#2", fails here and takes the full diff.
        for (qsizetype i = 0; sameKeys && i < pending.size(); ++i)
            sameKeys = m_rows[i]->key == pendingKey(pending[i]);
        for (qsizetype i = 0; sameKeys && i < transfers.size(); ++i)
            sameKeys = m_rows[pending.size() + i]->key == transfers[i].id();
        if (sameKeys) {
            updateInPlace(pending, transfers);
            return;
        }
    }

    // The target order, by key. A key seen twice gets "#<n>" so every row keeps an identity.
    std::vector<TargetRow> target;
    target.reserve(pending.size() + transfers.size());
    QHash<QString, int> targetIndex;
    targetIndex.reserve(pending.size() + transfers.size());
    // Fills target and targetIndex together, so the index gives a key's place in target. For the
    // ids a, a, a the keys become a, a#2 and a#3; the suffix is counted up until it is free,
    // because an id could itself end that way.
    auto addTarget = [&](QString key, RowKind kind, qsizetype source) {
        if (targetIndex.contains(key)) {
            int occurrence = 2;
            while (targetIndex.contains(key + QLatin1Char('#') + QString::number(occurrence)))
                ++occurrence;
            key += QLatin1Char('#') + QString::number(occurrence);
        }
        targetIndex.insert(key, static_cast<int>(target.size()));
        target.push_back({std::move(key), kind, source});
    };
    for (qsizetype i = 0; i < pending.size(); ++i)
        addTarget(pendingKey(pending[i]), RowKind::pending, i);
    for (qsizetype i = 0; i < transfers.size(); ++i)
        addTarget(transfers[i].id(), RowKind::transfer, i);

    auto entryOf = [&](const TargetRow& row) -> Entry {
        if (row.kind == RowKind::pending)
            return pending[row.source];
        return transfers[row.source];
    };
    auto sameContent = [&](const Row& current, const TargetRow& wanted) {
        if (wanted.kind == RowKind::pending) {
            const auto* item = std::get_if<PendingMagnetItem>(&current.entry);
            return item && *item == pending[wanted.source];
        }
        const auto* item = std::get_if<TransferItem>(&current.entry);
        return item && *item == transfers[wanted.source];
    };

    // 1. Rows whose key is gone, removed in contiguous runs from the end.
    for (int row = static_cast<int>(m_rows.size()) - 1; row >= 0;) {
        if (targetIndex.contains(m_rows[row]->key)) {
            --row;
            continue;
        }
        const int last = row;
        while (row >= 0 && !targetIndex.contains(m_rows[row]->key))
            --row;
        const int first = row + 1;
        beginRemoveRows(QModelIndex(), first, last);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        // Set before endRemoveRows, because the slots it triggers may call rowOfKey; the list
        // view's slot does.
        m_indexIsStale = true;
        endRemoveRows();
    }

    // 2. The rows that stay, brought into the new order. The longest run already in order stays put; the
    // others move one by one, or, when many move (a new sort order), in one layout change.
    std::vector<int> position(m_rows.size());
    bool inOrder = true;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // The removals above guarantee that the key is found, so the default 0 of value() does not
        // come into play.
        position[i] = targetIndex.value(m_rows[i]->key);
        inOrder = inOrder && (i == 0 || position[i] > position[i - 1]);
    }
    if (!inOrder) {
        const std::vector<bool> kept = longestIncreasingRun(position);
        const auto moveCount = std::count(kept.begin(), kept.end(), false);
        if (moveCount <= kMaxSingleMoves) {
            std::vector<int> moving; // target positions of the rows that move, ascending
            for (size_t i = 0; i < kept.size(); ++i) {
                if (!kept[i])
                    moving.push_back(position[i]);
            }
            std::sort(moving.begin(), moving.end());
            // A row is placed once it stays or has moved; rows move in target order, so every moving row
            // with a smaller target position is placed before it.
            QHash<QString, bool> isPlaced;
            for (size_t i = 0; i < kept.size(); ++i)
                isPlaced.insert(m_rows[i]->key, kept[i]);
            for (int wanted : moving) {
                const QString& key = target[wanted].key;
                int from = -1;
                int after = -1; // the last placed row that comes before it in the new order
                for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
                    const QString& rowKey = m_rows[row]->key;
                    if (rowKey == key) {
                        from = row;
                        continue;
                    }
                    if (isPlaced.value(rowKey) && targetIndex.value(rowKey) < wanted)
                        after = row;
                }
                // Counted with the row still in its old place, as beginMoveRows expects. For c, a,
                // b going to a, b, c, the run a, b stays; c moves from 0, the last placed row
                // before it is 2, so destination is 3.
                const int destination = after + 1;
                isPlaced.insert(key, true);
                // Both values mean the row is already in place, and beginMoveRows rejects them.
                // The row is marked as placed before this test, so later rows can still be put
                // after it.
                if (destination == from || destination == from + 1)
                    continue;
                beginMoveRows(QModelIndex(), from, from, QModelIndex(), destination);
                auto moved = std::move(m_rows[from]);
                m_rows.erase(m_rows.begin() + from);
                // Erasing first shifts the rows behind up by one, so a downward move inserts one
                // earlier: destination 3 from row 0 becomes 2.
                m_rows.insert(m_rows.begin() + (destination > from ? destination - 1 : destination), std::move(moved));
                m_indexIsStale = true;
                endMoveRows();
            }
        } else {
            // Views save what they need as persistent indexes on this signal, so it has to come
            // before the rows change.
            emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            std::vector<int> order(m_rows.size());
            std::iota(order.begin(), order.end(), 0);
            std::sort(order.begin(), order.end(), [&](int a, int b) { return position[a] < position[b]; });
            // The inverse of order, used to translate persistent indexes: for positions {2, 0, 1},
            // order is {1, 2, 0} and newRowOf is {2, 0, 1}. Positions have gaps where new rows
            // will go, so they cannot serve as row numbers here.
            std::vector<int> newRowOf(m_rows.size());
            std::vector<std::unique_ptr<Row>> reordered;
            reordered.reserve(m_rows.size());
            for (size_t j = 0; j < order.size(); ++j) {
                newRowOf[order[j]] = static_cast<int>(j);
                reordered.push_back(std::move(m_rows[order[j]]));
            }
            m_rows = std::move(reordered);
            m_indexIsStale = true;
            // Taken after layoutAboutToBeChanged, so it includes indexes made by its slots; they
            // still carry the old row numbers.
            const QModelIndexList before = persistentIndexList();
            QModelIndexList after;
            after.reserve(before.size());
            for (const QModelIndex& index : before)
                after.append(index.isValid() ? this->index(newRowOf[index.row()], index.column()) : QModelIndex());
            changePersistentIndexList(before, after);
            emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        }
    }

    // 3. New rows inserted in runs, changed rows updated and announced in runs. The rows left are now a
    // subsequence of the target in its order, so a target key that is not the next row is a new row.
    ChangedRuns changed(*this);
    // Follows the held rows while j follows the target. With rows a, d and target a, b, c, d, the
    // run b, c is inserted as rows 1 to 2, row becomes 3, and d is then matched there.
    int row = 0;
    for (size_t j = 0; j < target.size();) {
        if (row < static_cast<int>(m_rows.size()) && m_rows[row]->key == target[j].key) {
            if (!sameContent(*m_rows[row], target[j])) {
                m_rows[row]->entry = entryOf(target[j]);
                changed.mark(row);
            }
            ++row;
            ++j;
            continue;
        }
        changed.flush();
        const size_t runStart = j;
        while (j < target.size() && (row >= static_cast<int>(m_rows.size()) || target[j].key != m_rows[row]->key))
            ++j;
        const int count = static_cast<int>(j - runStart);
        beginInsertRows(QModelIndex(), row, row + count - 1);
        std::vector<std::unique_ptr<Row>> run;
        run.reserve(count);
        for (size_t k = runStart; k < j; ++k)
            run.push_back(std::make_unique<Row>(Row{target[k].key, entryOf(target[k])}));
        m_rows.insert(m_rows.begin() + row, std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
        m_indexIsStale = true;
        endInsertRows();
        row += count;
    }
    changed.flush();
}

// Expects what setRows has just checked: as many rows as both lists hold together, with the same
// keys in the same order. Keys and positions stay as they are, so the key index remains valid.
void TransferListModel::updateInPlace(const QList<PendingMagnetItem>& pending, const QList<TransferItem>& transfers)
{
    ChangedRuns changed(*this);
    for (qsizetype i = 0; i < pending.size(); ++i) {
        Entry& entry = m_rows[i]->entry;
        const auto* item = std::get_if<PendingMagnetItem>(&entry);
        if (!item || !(*item == pending[i])) {
            entry = pending[i];
            changed.mark(static_cast<int>(i));
        }
    }
    for (qsizetype i = 0; i < transfers.size(); ++i) {
        const int row = static_cast<int>(pending.size() + i);
        Entry& entry = m_rows[row]->entry;
        const auto* item = std::get_if<TransferItem>(&entry);
        if (!item || !(*item == transfers[i])) {
            entry = transfers[i];
            changed.mark(row);
        }
    }
    changed.flush();
}

int TransferListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant TransferListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    const Row& row = *m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (const auto* item = std::get_if<TransferItem>(&row.entry))
            return item->parsedRelease.displayTitle;
        return std::get<PendingMagnetItem>(row.entry).displayTitle;
    case KindRole:
        return static_cast<int>(kindAt(index.row()));
    case IdRole:
        return row.key;
    default:
        return {};
    }
}

QHash<int, QByteArray> TransferListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(KindRole, "kind");
    names.insert(IdRole, "rowId");
    return names;
}

TransferListModel::RowKind TransferListModel::kindAt(int row) const
{
    // A row out of range counts as a transfer, so a caller looking for pending rows sees none
    // there.
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return RowKind::transfer;
    return std::holds_alternative<PendingMagnetItem>(m_rows[row]->entry) ? RowKind::pending : RowKind::transfer;
}

const TransferItem* TransferListModel::transferAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return nullptr;
    return std::get_if<TransferItem>(&m_rows[row]->entry);
}

const PendingMagnetItem* TransferListModel::pendingAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return nullptr;
    return std::get_if<PendingMagnetItem>(&m_rows[row]->entry);
}

QString TransferListModel::keyAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return {};
    return m_rows[row]->key;
}

int TransferListModel::rowOfKey(const QString& key) const
{
    ensureIndex();
    return m_rowOfKey.value(key, -1);
}

// Rebuilds the whole map on the first lookup after a change of structure, so several changes with
// no lookup between them cost one rebuild. The members are mutable because lookups are const.
void TransferListModel::ensureIndex() const
{
    if (!m_indexIsStale)
        return;
    m_rowOfKey.clear();
    m_rowOfKey.reserve(static_cast<qsizetype>(m_rows.size()));
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rowOfKey.insert(m_rows[i]->key, static_cast<int>(i));
    m_indexIsStale = false;
}

} // namespace fernwake
