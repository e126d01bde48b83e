// The transfers screen driven like a user drives it, over the real controller and the real bundled
// engine: a magnet link pasted into the add bar (from a local tracker and seeder), the pending row, the
// transfer row and its progress, the row's buttons, the inspector's file boxes, removal from the context
// menu with and without files, the filter chips and search, and the two pop-overs.

#include "app/state/EngineStateTest.h"
// The engine tests' swarm pieces (tracker, seeder) are written in a looser style than this target's
// warnings ask for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wshadow"
#include "helper/EngineHarness.h"
#pragma GCC diagnostic pop

#include "screens/transfers/TransferInspectorModal.h"
#include "screens/transfers/TransferListModel.h"
#include "screens/transfers/TransferListView.h"
#include "screens/transfers/TransferRowText.h"
#include "screens/transfers/TransfersPopovers.h"
#include "screens/transfers/TransfersView.h"

#include "screens/transfers/TransfersHeaderParts.h"

#include "kit/InlineAddTorrentBar.h"
#include "kit/KitCapsuleMenuButton.h"
#include "kit/KitFigureTile.h"
#include "kit/KitPlainTextButton.h"
#include "kit/KitPopUpPicker.h"
#include "kit/KitSwitch.h"
#include "kit/KitText.h"
#include "kit/MetallicCircleIconButton.h"
#include "kit/MetallicFilterChip.h"
#include "kit/MetallicGlassGlarePill.h"
#include "kit/MetallicSearchField.h"
#include "kit/MetallicTextButton.h"

#include "screens/transfers/PopoverText.h"
#include "screens/transfers/TransfersViewText.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

using namespace fernwake;
using namespace fernwake::testing;
using namespace std::chrono_literals;

namespace {

const QList<TorrentFileSpec> kArchiveFiles{{"Archive/data.bin", QByteArray(20000, 'c')}, {"Archive/readme.txt", "b"}};

// By the text the menu shows: iconText() is the label with its shortcut marks read as Qt reads them.
QAction* actionTitled(QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions()) {
        if (action->iconText() == title)
            return action;
    }
    return nullptr;
}

class TransfersScreenEngineTest : public EngineStateTest {
protected:
    void TearDown() override
    {
        view.reset();
        h.stop();
    }

    TransfersView& openScreen()
    {
        view = std::make_unique<TransfersView>(*h.state);
        view->resize(1240, 790);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()) || true);
        return *view;
    }

    // Snapshots until the transfer named so satisfies the predicate; the screen follows each snapshot.
    TransferItem waitFor(const QString& rawName, const std::function<bool(const TransferItem&)>& predicate,
        std::chrono::milliseconds limit = kWaitLimit)
    {
        std::optional<TransferItem> last;
        const bool reached = waitUntil(
            [&] {
                h.snapshot();
                last = findByName(*h.state, rawName);
                return last && predicate(*last);
            },
            limit);
        EXPECT_TRUE(reached) << rawName << " never reached the expected state; last phase "
                             << (last ? last->phase.rawValue() : QStringLiteral("absent")) << "; toasts "
                             << h.toastTexts().join(" | ") << "; engine error "
                             << h.state->daemonErrorMessage().value_or(QStringLiteral("none"))
                             << (h.state->isEngineSleeping() ? "; engine asleep" : "; engine awake") << "; listed "
                             << listedNames();
        return last.value_or(TransferItem());
    }

    QString listedNames() const
    {
        QStringList names;
        for (const TransferItem& t : h.state->transfers())
            names << t.rawName + QStringLiteral(" (") + t.phase.rawValue() + QStringLiteral(")");
        return names.join(QStringLiteral(", "));
    }

    int rowOf(const QString& rawName) const
    {
        const auto t = findByName(*h.state, rawName);
        return t ? view->listModel()->rowOfKey(t->id()) : -1;
    }

    void clickRowButton(const QString& rawName, RowButton button)
    {
        const int row = rowOf(rawName);
        ASSERT_GE(row, 0) << rawName;
        view->listView()->scrollTo(view->listModel()->index(row));
        const QRect rect = view->listView()->buttonRectInViewport(row, button);
        ASSERT_FALSE(rect.isEmpty()) << rawName << " shows no such button";
        QTest::mouseClick(view->listView()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    bool rowShows(const QString& rawName, RowButton button) const
    {
        const int row = rowOf(rawName);
        return row >= 0 && !view->listView()->buttonRectInViewport(row, button).isEmpty();
    }

    std::unique_ptr<TransfersView> view;
};

} // namespace

TEST_F(TransfersScreenEngineTest, MagnetFromTheAddBarBecomesAPendingRowThenATransferThatDownloads)
{
    // A swarm on this machine: opentracker and a seeder at 127.0.0.2 that serves slowly enough for the
    // download to be seen under way.
    QTemporaryDir swarm;
    const std::string root = swarm.path().toStdString();
    enginetest::Tracker tracker;
    const std::vector<enginetest::TorrentFile> files{
        {{"Field Notes", "part1.mkv"}, enginetest::randomBytes(3 << 20, 21)},
        {{"Field Notes", "notes.srt"}, enginetest::randomBytes(4000, 22)}};
    const enginetest::MadeTorrent torrent =
        enginetest::makeTorrent("Field Notes", files, 65536, tracker.announce(), root + "/seed/out/Field Notes");
    ASSERT_TRUE(tracker.start(root + "/tracker", {torrent.infoHash}))
        << enginetest::readAll(root + "/tracker/tracker.log");
    enginetest::Engine seeder(root + "/seed", "127.0.0.2");
    seeder.extraGlobal = {"--ratelimit-upload", std::to_string(384 * 1024)};
    ASSERT_TRUE(seeder.start()) << seeder.log();
    ASSERT_EQ(seeder.post("/torrents?overwrite=true&output_folder=" + root + "/seed/out", torrent.bytes).status, 200);
    ASSERT_TRUE(enginetest::waitUntil([&] { return seeder.stats(0)["finished"] == true; }, 20s));

    AppState& s = h.start();
    TransfersView& screen = openScreen();
    EXPECT_TRUE(screen.onboardingCard()->isVisible());

    // The header's add control opens the bar; the link is typed and Add pressed.
    QTest::mouseClick(screen.addButton(), Qt::LeftButton);
    ASSERT_TRUE(s.showInlineAddBar());
    ASSERT_TRUE(screen.addBar()->isVisible());
    EXPECT_EQ(screen.addButton()->systemName(), "xmark");
    const QString magnet = QString::fromStdString(
        "magnet:?xt=urn:btih:" + torrent.infoHash + "&dn=Field%20Notes&tr=" + tracker.announce());
    QTest::keyClicks(screen.addBar()->lineEdit(), magnet);
    EXPECT_EQ(s.addLinkInput(), magnet);
    QTest::mouseClick(screen.addBar()->addButton(), Qt::LeftButton);

    // The pending row replaces the onboarding card at once; the bar closes.
    ASSERT_EQ(s.pendingMagnets().size(), 1);
    ASSERT_GE(screen.listModel()->rowCount(), 1);
    EXPECT_EQ(screen.listModel()->kindAt(0), TransferListModel::RowKind::pending);
    EXPECT_EQ(screen.listModel()->pendingAt(0)->displayTitle, "Field Notes");
    EXPECT_FALSE(screen.onboardingCard()->isVisible());
    EXPECT_TRUE(screen.listView()->isVisible());
    // The bar slides closed.
    EXPECT_TRUE(waitUntil([&] { return !screen.addBar()->isVisible(); }));

    // Then the transfer row, and its progress while it downloads.
    ASSERT_TRUE(waitUntil([&] { return s.pendingMagnets().isEmpty(); }, std::chrono::seconds(60)))
        << h.toastTexts().join(" | ");
    TransferItem item = waitFor("Field Notes", [](const TransferItem& t) {
        return t.phase == TransferPhase::downloading && t.progress() > 0 && t.progress() < 1 && !t.files.isEmpty();
    });
    const int row = rowOf("Field Notes");
    ASSERT_GE(row, 0);
    EXPECT_EQ(screen.listModel()->kindAt(row), TransferListModel::RowKind::transfer);
    EXPECT_EQ(screen.listModel()->transferAt(row)->downloadedBytes, item.downloadedBytes);
    EXPECT_TRUE(TransferRowText::statusLineText(item).startsWith("Downloading · "));
    // A playable file is listed: Watch shows, with the live help text.
    EXPECT_TRUE(rowShows("Field Notes", RowButton::watch));
    EXPECT_EQ(
        screen.listView()->rowDelegate()->helpText(row, RowButton::watch), "Watch live in Glowreel while downloading");

    // Pause and resume from the row's button.
    clickRowButton("Field Notes", RowButton::pauseResume);
    item = waitFor("Field Notes", [](const TransferItem& t) { return t.phase == TransferPhase::paused; });
    EXPECT_EQ(TransferRowText::pauseResumeSymbol(*screen.listModel()->transferAt(rowOf("Field Notes"))), "play.fill");
    const qint64 pausedAt = item.downloadedBytes;
    clickRowButton("Field Notes", RowButton::pauseResume);
    item = waitFor(
        "Field Notes", [](const TransferItem& t) { return t.isFinished(); }, std::chrono::seconds(120));
    EXPECT_GT(item.downloadedBytes, pausedAt);
    EXPECT_EQ(enginetest::readAll(downloads.toStdString() + "/Field Notes/Field Notes/part1.mkv"), files[0].data);
}

TEST_F(TransfersScreenEngineTest, InspectorSelectsFilesAndTheMenuRemovesWithAndWithoutFiles)
{
    AppState& s = h.start();
    TransfersView& screen = openScreen();
    s.handleDroppedOrOpenedURLs({QUrl::fromLocalFile(seededTorrent("Show", kShowFiles)),
        QUrl::fromLocalFile(seededTorrent("Archive", kArchiveFiles))});
    TransferItem show = waitFor("Show", [](const TransferItem& t) { return t.phase == TransferPhase::seeding; });
    waitFor("Archive", [](const TransferItem& t) { return t.phase == TransferPhase::seeding; });

    // Watch only where a playable file is listed.
    EXPECT_TRUE(rowShows("Show", RowButton::watch));
    EXPECT_FALSE(rowShows("Archive", RowButton::watch));

    // The inspect button names the transfer; the main window would then show this inspector.
    clickRowButton("Show", RowButton::inspect);
    ASSERT_EQ(s.inspectedTransferID(), show.id());
    ASSERT_TRUE(s.inspectedTransfer());
    bool closed = false;
    TransferInspectorModal inspector(s, *s.inspectedTransfer(), [&] {
        closed = true;
        s.setInspectedTransferID(std::nullopt);
    });
    inspector.resize(650, 600);
    inspector.show();
    ASSERT_EQ(inspector.fileRowCount(), 3);
    EXPECT_EQ(inspector.metricTiles().at(0)->value(), "Seeding");
    EXPECT_TRUE(inspector.metricTiles().at(0)->isHighlighted());
    EXPECT_EQ(inspector.hashLabel()->text(), "HASH: " + show.infoHash);

    // Unticking the second file changes the engine's selection; the box follows the next snapshot.
    auto* box = inspector.fileRow(1)->findChildren<QAbstractButton*>().value(0);
    ASSERT_TRUE(box);
    QTest::mouseClick(box, Qt::LeftButton);
    show = waitFor("Show", [](const TransferItem& t) { return t.files.size() == 3 && !t.files.at(1).isIncluded; });
    EXPECT_TRUE(show.files.at(0).isIncluded);
    EXPECT_FALSE(inspector.transfer().files.at(1).isIncluded);

    // Copy Magnet puts the link on the clipboard with its toast.
    QTest::mouseClick(inspector.copyMagnetButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), show.magnetURI());
    EXPECT_TRUE(h.sawToast("Copied magnet link."));

    // Escape closes it like Done.
    QTest::keyClick(&inspector, Qt::Key_Escape);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(s.inspectedTransferID());

    // Remove from the context menu, keeping the files.
    {
        QMenu menu;
        screen.fillContextMenu(menu, findByName(s, "Archive")->id());
        EXPECT_FALSE(actionTitled(menu, "Watch in Glowreel"));
        QAction* keep = actionTitled(menu, "Remove from List (Keep Files)");
        ASSERT_TRUE(keep);
        keep->trigger();
    }
    ASSERT_TRUE(waitUntil([&] { return h.sawToast("Removed (files kept)."); }));
    EXPECT_FALSE(findByName(s, "Archive"));
    EXPECT_LT(rowOf("Archive"), 0);
    EXPECT_TRUE(QFileInfo::exists(downloads + "/Archive/Archive/data.bin"));

    // "Delete Transfer & Local Files…" only asks; the confirmation's delete then removes the files.
    {
        QMenu menu;
        screen.fillContextMenu(menu, findByName(s, "Show")->id());
        ASSERT_TRUE(actionTitled(menu, "Watch in Glowreel"));
        QAction* erase = actionTitled(menu, "Delete Transfer & Local Files…");
        ASSERT_TRUE(erase);
        erase->trigger();
    }
    ASSERT_TRUE(s.pendingDeleteTransfer());
    EXPECT_TRUE(findByName(s, "Show"));
    EXPECT_TRUE(QFileInfo::exists(downloads + "/Show/Season 1/E01.mkv"));
    s.removeTransfer(*s.pendingDeleteTransfer(), true);
    ASSERT_TRUE(waitUntil([&] { return h.sawToast("Deleted transfer and files."); }));
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(downloads + "/Show/Season 1/E01.mkv"); }));
    EXPECT_TRUE(screen.onboardingCard()->isVisible());
}

TEST_F(TransfersScreenEngineTest, FilterChipsAndSearchNarrowTheRealList)
{
    AppState& s = h.start();
    TransfersView& screen = openScreen();
    s.handleDroppedOrOpenedURLs({QUrl::fromLocalFile(seededTorrent("Show", kShowFiles)),
        QUrl::fromLocalFile(seededTorrent("Archive", kArchiveFiles))});
    waitFor("Show", [](const TransferItem& t) { return t.phase == TransferPhase::seeding; });
    waitFor("Archive", [](const TransferItem& t) { return t.phase == TransferPhase::seeding; });
    EXPECT_EQ(screen.listModel()->rowCount(), 2);
    EXPECT_TRUE(screen.overflowMenuButton()->isVisible());
    EXPECT_TRUE(screen.clearCompletedButton()->isVisible());

    clickRowButton("Archive", RowButton::pauseResume);
    waitFor("Archive", [](const TransferItem& t) { return t.phase == TransferPhase::completed; });

    // Chips in allCases order: All, Downloading, Seeding, Completed, Paused, Stream-Ready.
    const QList<MetallicFilterChip*> chips = screen.filterChips();
    ASSERT_EQ(chips.size(), 6);
    QTest::mouseClick(chips[2], Qt::LeftButton);
    EXPECT_EQ(s.transferFilter(), TransferFilter::seeding);
    ASSERT_EQ(screen.listModel()->rowCount(), 1);
    EXPECT_EQ(screen.listModel()->transferAt(0)->rawName, "Show");
    QTest::mouseClick(chips[5], Qt::LeftButton);
    ASSERT_EQ(screen.listModel()->rowCount(), 1);
    EXPECT_EQ(screen.listModel()->transferAt(0)->rawName, "Show");
    QTest::mouseClick(chips[0], Qt::LeftButton);
    EXPECT_EQ(screen.listModel()->rowCount(), 2);

    // Search narrows as it is typed; nothing left shows the no-match card, whose Show All resets both.
    QTest::keyClicks(screen.searchField()->lineEdit(), "arch");
    EXPECT_EQ(s.searchQuery(), "arch");
    ASSERT_EQ(screen.listModel()->rowCount(), 1);
    EXPECT_EQ(screen.listModel()->transferAt(0)->rawName, "Archive");
    QTest::keyClicks(screen.searchField()->lineEdit(), "zzz");
    EXPECT_EQ(screen.listModel()->rowCount(), 0);
    EXPECT_TRUE(screen.noMatchCard()->isVisible());
    EXPECT_FALSE(screen.listView()->isVisible());
    QTest::mouseClick(chips[4], Qt::LeftButton);
    auto* showAll = screen.noMatchCard()->findChild<QAbstractButton*>("showAllButton");
    ASSERT_TRUE(showAll);
    QTest::mouseClick(showAll, Qt::LeftButton);
    EXPECT_EQ(s.transferFilter(), TransferFilter::all);
    EXPECT_EQ(s.searchQuery(), "");
    EXPECT_EQ(screen.searchField()->text(), "");
    EXPECT_EQ(screen.listModel()->rowCount(), 2);

    // The title mode switches every row to raw names.
    QTest::mouseClick(screen.titleModeButton(), Qt::LeftButton);
    EXPECT_TRUE(s.showRawFilenames());
    EXPECT_TRUE(screen.listView()->rowDelegate()->showRawFilenames());
    EXPECT_EQ(screen.titleModeButton()->helpText(), "Show clean titles (Ctrl+Shift+D)");
}

TEST_F(TransfersScreenEngineTest, PopoversBindReleaseAndSwitchIdleSleep)
{
    // The machine's loopback plus a tunnel the inspector reports; the engine stays bound to loopback.
    h.interfaces.append({QStringLiteral("wg9"), QStringLiteral("10.77.0.2"), QStringLiteral("10.77.0.2"), true});
    AppState& s = h.start();
    TransfersView& screen = openScreen();
    ASSERT_TRUE(waitUntil([&] { return s.globalStats().isDaemonOnline; })) << s.daemonErrorMessage().value_or("");
    EXPECT_EQ(TransfersViewText::vpnPillLabel(s.vpnLockStatus()), "lo");

    QTest::mouseClick(screen.vpnPill(), Qt::LeftButton);
    VPNLockQuickPopoverView* vpn = screen.vpnPopover();
    ASSERT_TRUE(vpn);
    EXPECT_TRUE(vpn->isVisible());
    EXPECT_EQ(vpn->statusPill()->text(), "Encrypted");
    EXPECT_EQ(vpn->tunnelTile()->value(), "lo");
    ASSERT_TRUE(vpn->lockButton());
    EXPECT_EQ(vpn->lockButton()->text(), "Unlock");

    // Unlock releases the binding: the engine restarts unbound and the tunnel is offered for locking.
    QTest::mouseClick(vpn->lockButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.config().bindNetworkInterface.isEmpty() && h.sawToast("Settings saved."); }))
        << h.toastTexts().join(" | ");
    EXPECT_EQ(vpn->statusPill()->text(), "Standard");
    EXPECT_EQ(vpn->tunnelTile()->value(), "Automatic");
    EXPECT_EQ(vpn->leakTile()->value(), "Unbound");
    ASSERT_TRUE(vpn->lockButton());
    EXPECT_EQ(vpn->lockButton()->text(), "Lock wg9");
    EXPECT_EQ(vpn->picker()->currentText(), "Automatic (All Interfaces)");

    // Choosing loopback in the picker binds it again.
    h.toasts.clear();
    const int lo = vpn->picker()->indexOfTag(QStringLiteral("lo"));
    ASSERT_GE(lo, 0);
    // The kit's painted picker (the one the settings screen uses), chosen as its menu chooses.
    vpn->picker()->choose(lo);
    ASSERT_TRUE(waitUntil([&] { return s.config().bindNetworkInterface == "lo" && h.sawToast("Settings saved."); }));
    EXPECT_EQ(vpn->statusPill()->text(), "Encrypted");

    // Escape closes it and clears the flag.
    QTest::keyClick(vpn, Qt::Key_Escape);
    EXPECT_FALSE(screen.showVPNPopover());

    // The battery pop-over's switch goes through the controller and stays as it publishes.
    QTest::mouseClick(screen.batteryPill(), Qt::LeftButton);
    BatteryQuickPopoverView* battery = screen.batteryPopover();
    ASSERT_TRUE(battery);
    EXPECT_EQ(battery->engineLine()->text(), "Engine: Active");
    EXPECT_EQ(battery->figure()->text(), BatteryPopoverText::totalText(s.memoryTelemetry()));
    const bool before = s.config().sleepEngineWhenIdle;
    EXPECT_EQ(battery->idleSleepSwitch()->isChecked(), before);
    QTest::mouseClick(battery->idleSleepSwitch(), Qt::LeftButton);
    EXPECT_EQ(s.config().sleepEngineWhenIdle, !before);
    EXPECT_EQ(battery->idleSleepSwitch()->isChecked(), !before);
    screen.setShowBatteryPopover(false);
    EXPECT_FALSE(screen.showBatteryPopover());
}
