#pragma once

// The rows of the transfers screen: the links still being added (newest first), then the transfers the
// filters keep, in the controller's order. Each new list is applied as a diff by id, as row removals,
// moves, insertions and changes, so views keep their scroll position, hover and open menus across polls.

#include "model/PendingMagnetItem.h"
#include "model/TransferItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <memory>
#include <variant>
#include <vector>

namespace fernwake {

class TransferListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum class RowKind { pending, transfer };
    enum Role {
        KindRole = Qt::UserRole + 1, // RowKind as int
        IdRole, // the row's key: the transfer's id, or "pending:" and the pending item's id
    };

    // More moves than this in one update are applied as one layout change (persistent indexes kept)
    // instead of one move signal each.
    static constexpr int kMaxSingleMoves = 48;

    explicit TransferListModel(QObject* parent = nullptr);

    void setRows(const QList<PendingMagnetItem>& pending, const QList<TransferItem>& transfers);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    RowKind kindAt(int row) const;
    // nullptr when the row is out of range or of the other kind.
    const TransferItem* transferAt(int row) const;
    const PendingMagnetItem* pendingAt(int row) const;
    QString keyAt(int row) const;
    // -1 when no row has that key.
    int rowOfKey(const QString& key) const;

    static QString pendingKey(const PendingMagnetItem& item);

private:
    using Entry = std::variant<PendingMagnetItem, TransferItem>;
    struct Row {
        QString key;
        Entry entry;
    };

    void updateInPlace(const QList<PendingMagnetItem>& pending, const QList<TransferItem>& transfers);
    void ensureIndex() const;

    // Rows by pointer, so that inserting, removing and moving rows shifts pointers, not records.
    std::vector<std::unique_ptr<Row>> m_rows;
    mutable QHash<QString, int> m_rowOfKey;
    mutable bool m_indexIsStale = true;
};

} // namespace fernwake
