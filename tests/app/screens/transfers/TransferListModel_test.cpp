// The list model applies each new list as row removals, moves, insertions and changes by id, and the
// rows it ends with are always exactly the list it was given.

#include "screens/transfers/TransferListModel.h"

#include "fakes/TransferBuilder.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace fernwake;
using fernwake::testing::TransferBuilder;

namespace {

// Calls with the same arguments build equal items, which the no-change and full-value checks rest
// on. The hash is n in hex padded with zeros to 40 digits, so 10 gives thirty-nine zeros and an
// "a", and different numbers never share a hash.
TransferItem transfer(int n, qint64 done = 0)
{
    const QString name = QStringLiteral("Transfer %1").arg(n);
    return TransferBuilder(name)
        .id(n)
        .hash(QStringLiteral("%1").arg(n, 40, 16, QLatin1Char('0')))
        .title(name)
        .phase(TransferPhase::downloading)
        .bytes(1000, done);
}

QList<TransferItem> transfers(std::initializer_list<int> ids)
{
    QList<TransferItem> list;
    for (int id : ids)
        list.append(transfer(id));
    return list;
}

QStringList keys(const TransferListModel& model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.keyAt(row);
    return out;
}

// Pending keys come before transfer ids, in the order given, so comparing this with keys() checks
// order as well as content. It does not fit a list with repeated ids, where the model gives the
// rows different keys.
QStringList expectedKeys(const QList<PendingMagnetItem>& pending, const QList<TransferItem>& list)
{
    QStringList out;
    for (const auto& p : pending)
        out << TransferListModel::pendingKey(p);
    for (const auto& t : list)
        out << t.id();
    return out;
}

// Counts what the model announced, and fails on a reset.
struct Signals {
    // The spies count from construction on. Built after a first setRows(), as in the many-moves
    // test, they leave the initial insertion out.
    explicit Signals(TransferListModel& model)
        : inserted(&model, &QAbstractItemModel::rowsInserted)
        , removed(&model, &QAbstractItemModel::rowsRemoved)
        , moved(&model, &QAbstractItemModel::rowsMoved)
        , changed(&model, &QAbstractItemModel::dataChanged)
        , layout(&model, &QAbstractItemModel::layoutChanged)
        , reset(&model, &QAbstractItemModel::modelReset)
    { }
    QSignalSpy inserted, removed, moved, changed, layout, reset;
    void clear()
    {
        for (QSignalSpy* spy : {&inserted, &removed, &moved, &changed, &layout, &reset})
            spy->clear();
    }
};

PendingMagnetItem pendingItem(const QString& title)
{
    // Each call makes a new UUID, so two items with the same title are still different. A test
    // that wants one pending row to survive from list to list must pass the same object again.
    return PendingMagnetItem{QUuid::createUuid(), title, QStringLiteral("magnet:?xt=urn:btih:x"), QDateTime()};
}

} // namespace

TEST(TransferListModel, AppliesEachKindOfChangeWithoutReset)
{
    TransferListModel model;
    // The tester follows the model's signals and checks its consistency as they arrive. In Fatal
    // mode a failed check aborts the run, so it has to be attached before the first setRows().
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Signals spy(model);

    model.setRows({}, transfers({1, 2, 3, 4}));
    EXPECT_EQ(keys(model), expectedKeys({}, transfers({1, 2, 3, 4})));
    // Four new neighbouring rows are announced as one range, not as four insertions.
    EXPECT_EQ(spy.inserted.size(), 1);

    // One row changes its progress: one change signal for that row only.
    spy.clear();
    auto list = transfers({1, 2, 3, 4});
    list[2].downloadedBytes = 500;
    // Taken while id 3 sits at row 2, and kept to see where the mixed edit below carries it.
    const QPersistentModelIndex third = model.index(2);
    model.setRows({}, list);
    ASSERT_EQ(spy.changed.size(), 1);
    // The first two arguments of dataChanged are the top-left and bottom-right index; both at row
    // 2 means the range covers that row alone.
    EXPECT_EQ(spy.changed[0][0].value<QModelIndex>().row(), 2);
    EXPECT_EQ(spy.changed[0][1].value<QModelIndex>().row(), 2);
    EXPECT_EQ(model.transferAt(2)->downloadedBytes, 500);
    EXPECT_EQ(spy.inserted.size() + spy.removed.size() + spy.moved.size(), 0);

    // Nothing changed: no signal at all.
    spy.clear();
    model.setRows({}, list);
    EXPECT_EQ(spy.changed.size() + spy.inserted.size() + spy.removed.size() + spy.moved.size() + spy.layout.size(), 0);

    // Removed, inserted and moved in one list; the persistent index follows its row.
    spy.clear();
    // From 1 2 3 4, dropping 2 leaves 1 3 4, moving 3 to the front gives 3 1 4, and inserting 5
    // gives 3 5 1 4. That is the least work possible, hence one signal of each kind.
    model.setRows({}, transfers({3, 5, 1, 4}));
    EXPECT_EQ(keys(model), expectedKeys({}, transfers({3, 5, 1, 4})));
    EXPECT_EQ(third.row(), 0);
    EXPECT_EQ(spy.removed.size(), 1);
    EXPECT_EQ(spy.inserted.size(), 1);
    EXPECT_EQ(spy.moved.size(), 1);
    EXPECT_EQ(spy.reset.size(), 0);
}

TEST(TransferListModel, PendingRowsComeFirstAndLeaveByThemselves)
{
    TransferListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto a = pendingItem(QStringLiteral("A"));
    const auto b = pendingItem(QStringLiteral("B"));
    model.setRows({b, a}, transfers({1}));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.kindAt(0), TransferListModel::RowKind::pending);
    EXPECT_EQ(model.pendingAt(1)->displayTitle, QStringLiteral("A"));
    // Asking for a transfer on a pending row gives a null pointer, so callers must check the kind
    // or the result before using it.
    EXPECT_EQ(model.transferAt(0), nullptr);
    EXPECT_EQ(model.transferAt(2)->engineID, 1);
    EXPECT_EQ(model.data(model.index(2), TransferListModel::IdRole).toString(), transfer(1).id());

    const QPersistentModelIndex row1(model.index(2));
    // B leaves from above and transfer 2 arrives below, so the index held on transfer 1 must slide
    // from row 2 to row 1.
    model.setRows({a}, transfers({1, 2}));
    EXPECT_EQ(keys(model), expectedKeys({a}, transfers({1, 2})));
    EXPECT_EQ(row1.row(), 1);
    EXPECT_EQ(model.rowOfKey(transfer(2).id()), 2);
    EXPECT_EQ(model.rowOfKey(QStringLiteral("nothing")), -1);
}

TEST(TransferListModel, DuplicateIdsKeepOneRowEach)
{
    TransferListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto list = transfers({1, 1, 2});
    model.setRows({}, list);
    ASSERT_EQ(model.rowCount(), 3);
    // A repeated id is neither merged nor dropped: both rows stay and get different keys, so a
    // lookup by key remains unambiguous. Shrinking to a single 1 must then remove the extra row
    // too.
    EXPECT_NE(model.keyAt(0), model.keyAt(1));
    model.setRows({}, transfers({1}));
    EXPECT_EQ(model.rowCount(), 1);
}

TEST(TransferListModel, ManyMovesBecomeOneLayoutChangeThatKeepsPersistentIndexes)
{
    TransferListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<TransferItem> list;
    for (int i = 0; i < 200; ++i)
        list.append(transfer(i));
    model.setRows({}, list);
    const QPersistentModelIndex first(model.index(0));
    Signals spy(model);
    // Reversing 200 rows displaces every one of them. The model is expected to announce that as a
    // single layout change, with the index on row 0 carried to row 199.
    std::reverse(list.begin(), list.end());
    model.setRows({}, list);
    EXPECT_EQ(keys(model), expectedKeys({}, list));
    EXPECT_EQ(spy.layout.size(), 1);
    EXPECT_EQ(spy.moved.size(), 0);
    EXPECT_EQ(spy.reset.size(), 0);
    EXPECT_EQ(first.row(), 199);
}

// Random lists against each other: whatever the mix, the model ends with the given list, announced
// through the item-model tester's checks, and never resets.
TEST(TransferListModel, RandomEditsAlwaysEndOnTheGivenList)
{
    TransferListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The fixed seed makes each run produce the same lists, so a failure reported for a round can
    // be repeated.
    QRandomGenerator random(1234);
    QList<PendingMagnetItem> pool;
    for (int i = 0; i < 4; ++i)
        pool.append(pendingItem(QString::number(i)));
    for (int round = 0; round < 300; ++round) {
        QList<TransferItem> list;
        // The upper bound is exclusive, so sizes run from 0 to 59. Empty lists are covered, and
        // the 80 ids can't run out while picking.
        const int size = random.bounded(0, 60);
        QList<int> ids;
        for (int i = 0; i < 80; ++i)
            ids.append(i);
        for (int i = 0; i < size; ++i) {
            const int pick = random.bounded(ids.size());
            // takeAt() removes the picked id, which keeps ids unique within a round. The done
            // bytes vary from 0 to 2, so a row that survives into the next round may also have
            // changed content.
            list.append(transfer(ids.takeAt(pick), random.bounded(3)));
        }
        if (round % 7 == 0)
            std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.engineID < b.engineID; });
        QList<PendingMagnetItem> pending;
        for (const auto& p : pool) {
            // The pool's items keep their ids through all rounds, so pending rows really stay,
            // leave and return instead of being new each time.
            if (random.bounded(2) == 0)
                pending.append(p);
        }
        model.setRows(pending, list);
        ASSERT_EQ(keys(model), expectedKeys(pending, list)) << "round " << round;
        // Matching keys would not reveal a row that kept old content, so each transfer is also
        // compared as a whole, offset by the pending rows above it.
        for (int row = 0; row < list.size(); ++row)
            ASSERT_EQ(*model.transferAt(pending.size() + row), list[row]);
    }
    EXPECT_EQ(reset.size(), 0);
}
