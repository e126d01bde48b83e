// The controller against the real bundled engine on loopback: adding links and files, the pending rows,
// transfer actions, file selection, removal, the poll table, and idle sleep with its wake-up.

#include "EngineStateTest.h"

#include <QDir>
#include <QFile>

#include <algorithm>

using namespace fernwake;
using namespace fernwake::testing;
using namespace std::chrono_literals;

namespace {

const QList<TorrentFileSpec> kOtherFiles{{"Other/clip.mkv", QByteArray(20000, 'c')}, {"Other/b.txt", "b"}};

const QString kWaitingHash = QStringLiteral("c9e15763f722f23e98a29decdfae341b98d53056");

// Lets the poll loop run one round and returns the interval it then sleeps.
qint64 nextPollRound(ControllerHarness& h)
{
    const auto before = h.clock->requestedDurationsMs("poll").size();
    const qint64 pending = h.clock->pendingDurationMs("poll");
    EXPECT_GE(pending, 0);
    h.clock->advance(std::chrono::milliseconds(pending));
    EXPECT_TRUE(waitUntil([&] { return h.clock->requestedDurationsMs("poll").size() > before; }));
    return h.clock->requestedDurationsMs("poll").back();
}

class AppStateEngineTest : public EngineStateTest {
protected:
    TransferItem waitFor(const QString& rawName, const std::function<bool(const TransferItem&)>& predicate)
    {
        std::optional<TransferItem> last;
        const bool reached = waitUntil([&] {
            run(h.state->refreshEngineSnapshot());
            last = findByName(*h.state, rawName);
            return last && predicate(*last);
        });
        EXPECT_TRUE(reached) << rawName.toStdString() << " never reached the expected state; last phase "
                             << (last ? last->phase.rawValue().toStdString() : std::string("absent")) << "; toasts "
                             << h.toastTexts().join(" | ").toStdString();
        return last.value_or(TransferItem());
    }

    // Straight to the engine: the controller's own pause would read one more snapshot when it is done,
    // at a moment of its choosing, and the tests that count idle snapshots need every one to be theirs.
    void pauseInTheEngine(const TransferItem& transfer)
    {
        run(h.daemon->pauseTransfer(transfer.engineID, h.state->config()));
    }
};

} // namespace

TEST_F(AppStateEngineTest, AddsLinksAndFilesWithPendingRowsAndToasts)
{
    AppState& s = h.start();
    ASSERT_TRUE(waitUntil([&] { return s.globalStats().isDaemonOnline; })) << s.daemonErrorMessage().value_or("");

    QStringList events;
    QObject::connect(&s, &AppState::transfersChanged, [&] { events << "transfers"; });
    QObject::connect(&s, &AppState::pendingMagnetsChanged, [&] { events << "pending"; });
    QObject::connect(&s, &AppState::toastBannerChanged, [&] {
        if (s.toastBanner())
            events << "toast:" + s.toastBanner()->message;
    });

    // A bad magnet from the add bar stays in the bar with its error line.
    s.setShowInlineAddBar(true);
    s.setAddLinkInput("  MAGNET:?xt=urn:btih:nothex ");
    s.submitInlineMagnetOrURL();
    EXPECT_EQ(s.addLinkError(), QStringLiteral("Invalid magnet link: missing valid urn:btih hash."));
    EXPECT_EQ(s.addLinkInput(), "  MAGNET:?xt=urn:btih:nothex ");
    EXPECT_TRUE(s.showInlineAddBar());
    EXPECT_TRUE(s.pendingMagnets().isEmpty());

    // The same text passed in goes to an error toast instead.
    s.submitInlineMagnetOrURL(QStringLiteral("magnet:?xt=urn:btih:nothex"));
    EXPECT_EQ(h.toasts.back().message, "Invalid magnet link: missing valid urn:btih hash.");
    EXPECT_TRUE(h.toasts.back().isError);

    // A good magnet (scheme in upper case, no name) from the bar: pending row, bar emptied and hidden.
    s.setSelectedSection(AppSection::settings);
    s.setAddLinkInput("MAGNET:?xt=urn:btih:" + kWaitingHash.toUpper());
    s.submitInlineMagnetOrURL();
    EXPECT_FALSE(s.addLinkError());
    EXPECT_EQ(s.addLinkInput(), "");
    EXPECT_FALSE(s.showInlineAddBar());
    EXPECT_EQ(s.selectedSection(), AppSection::transfers);
    ASSERT_EQ(s.pendingMagnets().size(), 1);
    EXPECT_EQ(s.pendingMagnets().front().displayTitle, QStringLiteral("Magnet c9e15763f7\u2026"));
    EXPECT_EQ(s.activeDownloadCount(), 1);
    EXPECT_EQ(s.pendingMagnetTaskCount(), 1);

    ASSERT_TRUE(waitUntil([&] { return s.pendingMagnets().isEmpty(); }));
    EXPECT_EQ(s.pendingMagnetTaskCount(), 0);
    const QString downloading = QStringLiteral("toast:Downloading \u201CMagnet c9e15763f7\u2026\u201D.");
    // The transfer's row is listed before the toast, and the pending row goes last.
    const auto toastAt = events.indexOf(downloading);
    ASSERT_GE(toastAt, 0) << events.join(" | ").toStdString();
    EXPECT_EQ(events.lastIndexOf("transfers", toastAt), toastAt - 1) << events.join(" | ").toStdString();
    EXPECT_EQ(events.back(), "pending");
    const auto waiting = std::find_if(
        s.transfers().begin(), s.transfers().end(), [](const TransferItem& t) { return t.infoHash == kWaitingHash; });
    ASSERT_NE(waiting, s.transfers().end());
    EXPECT_EQ(waiting->outputFolder, s.addCustomDestinationFolder());

    // A drop of three files, one of them no torrent: one error toast, then the count.
    const QString show = seededTorrent("Show", kShowFiles);
    const QString other = seededTorrent("Other", kOtherFiles);
    const QString junk = h.temp.filePath("junk.torrent");
    ASSERT_TRUE(writeBytes(junk, "this is not bencode"));
    h.toasts.clear();
    s.setSelectedSection(AppSection::settings);
    s.handleDroppedOrOpenedURLs({QUrl::fromLocalFile(show), QUrl::fromLocalFile(junk), QUrl::fromLocalFile(other)});
    ASSERT_TRUE(waitUntil([&] { return h.sawToast("Added 2 transfers."); }));
    ASSERT_EQ(h.toasts.size(), 2) << h.toastTexts().join(" | ").toStdString();
    EXPECT_TRUE(h.toasts.front().isError);
    EXPECT_EQ(s.selectedSection(), AppSection::transfers);
    EXPECT_TRUE(findByName(s, "Show"));
    EXPECT_TRUE(findByName(s, "Other"));

    // Only bad files: the error toast, no section change, no count toast.
    h.toasts.clear();
    s.setSelectedSection(AppSection::settings);
    s.handleDroppedOrOpenedURLs({QUrl::fromLocalFile(junk)});
    ASSERT_TRUE(waitUntil([&] { return !h.toasts.isEmpty(); }));
    EXPECT_TRUE(h.toasts.front().isError);
    EXPECT_EQ(s.selectedSection(), AppSection::settings);

    // A cancelled add stays silent, also when its request then fails.
    h.toasts.clear();
    s.submitInlineMagnetOrURL(QStringLiteral("http://127.0.0.1:1/none.torrent"));
    ASSERT_EQ(s.pendingMagnets().size(), 1);
    EXPECT_EQ(s.pendingMagnets().front().displayTitle, "none.torrent");
    s.cancelPendingMagnet(s.pendingMagnets().front().id);
    EXPECT_TRUE(s.pendingMagnets().isEmpty());
    EXPECT_EQ(s.pendingMagnetTaskCount(), 0);
    // A later add that fails shows its error: the two adds queue at the engine one after the other, so
    // once this toast is in, the cancelled one has ended too.
    s.submitInlineMagnetOrURL(QStringLiteral("http://127.0.0.1:1/second.torrent"));
    ASSERT_TRUE(waitUntil([&] { return s.pendingMagnets().isEmpty() && !h.toasts.isEmpty(); }));
    ASSERT_EQ(h.toasts.size(), 1) << h.toastTexts().join(" | ").toStdString();
    EXPECT_TRUE(h.toasts.front().isError);
}

TEST_F(AppStateEngineTest, PauseResumeFileSelectionAndRemoval)
{
    AppState& s = h.start();
    s.handleDroppedOrOpenedURLs({QUrl::fromLocalFile(seededTorrent("Show", kShowFiles)),
        QUrl::fromLocalFile(seededTorrent("Other", kOtherFiles))});
    ASSERT_TRUE(waitUntil([&] { return h.sawToast("Added 2 transfers."); }))
        << h.toastTexts().join(" | ").toStdString() << "; engine error "
        << s.daemonErrorMessage().value_or("none").toStdString();
    TransferItem show = waitFor("Show", [](const TransferItem& t) { return t.phase == TransferPhase::seeding; });
    EXPECT_EQ(show.progress(), 1.0);

    // Pause, then the completed transfer is resumed (a start, not a pause).
    s.togglePauseResume(show);
    show = waitFor("Show", [](const TransferItem& t) { return t.phase == TransferPhase::completed; });
    s.togglePauseResume(show);
    show = waitFor("Show", [](const TransferItem& t) { return t.phase == TransferPhase::seeding; });

    // Pause all and resume all, with their toasts.
    s.pauseAllTransfers();
    ASSERT_TRUE(waitUntil([&] { return h.sawToast("Paused transfers."); }));
    waitFor("Other",
        [](const TransferItem& t) { return t.phase == TransferPhase::completed || t.phase == TransferPhase::paused; });
    // Finished transfers that are paused report completed, and resume all leaves those alone.
    s.resumeAllTransfers();
    ASSERT_TRUE(waitUntil([&] { return h.sawToast("Resumed transfers."); }));
    EXPECT_EQ(findByName(s, "Show")->phase, TransferPhase::completed);
    show = *findByName(s, "Show");
    s.togglePauseResume(show);
    show = waitFor("Show", [](const TransferItem& t) { return t.phase == TransferPhase::seeding; });

    // File selection: unticking one of three, then the last one left is refused.
    ASSERT_EQ(show.files.size(), 3);
    s.toggleFileInclusion(show, 0);
    show = waitFor("Show", [](const TransferItem& t) { return t.files.size() == 3 && !t.files.at(0).isIncluded; });
    EXPECT_TRUE(show.files.at(1).isIncluded);
    TransferItem single = show;
    for (TransferFileItem& f : single.files)
        f.isIncluded = f.index == 1;
    h.toasts.clear();
    s.toggleFileInclusion(single, 1);
    ASSERT_EQ(h.toasts.size(), 1);
    EXPECT_EQ(h.toasts.front().message, "At least one file must stay selected.");
    EXPECT_TRUE(h.toasts.front().isError);
    // Ticking it again sends the old set plus its index.
    s.toggleFileInclusion(show, 0);
    show = waitFor("Show", [](const TransferItem& t) { return t.files.size() == 3 && t.files.at(0).isIncluded; });

    // Showing files: a multi-file transfer without a chosen file opens its folder.
    s.revealInFinder(show);
    EXPECT_EQ(h.platform->calls.back().name, "openURL");
    s.revealInFinder(show, show.files.at(2));
    EXPECT_EQ(h.platform->calls.back().name, "revealFile");
    EXPECT_EQ(h.platform->calls.back().text, downloads + "/Show/notes.txt");

    // Removal keeping the files; the inspector and the confirmation close before the engine answers.
    const TransferItem other = waitFor("Other", [](const TransferItem&) { return true; });
    s.setInspectedTransferID(other.id());
    s.setPendingDeleteTransfer(other);
    s.removeTransfer(other, false);
    EXPECT_FALSE(s.inspectedTransferID());
    EXPECT_FALSE(s.pendingDeleteTransfer());
    ASSERT_TRUE(waitUntil([&] { return h.sawToast("Removed (files kept)."); }));
    EXPECT_FALSE(findByName(s, "Other"));
    EXPECT_TRUE(QFileInfo::exists(downloads + "/Other/Other/clip.mkv"));

    // Removal with the files.
    s.removeTransfer(show, true);
    ASSERT_TRUE(waitUntil([&] { return h.sawToast("Deleted transfer and files."); }));
    EXPECT_FALSE(findByName(s, "Show"));
    // The engine deletes the files one by one after it has answered: wait for all of them.
    EXPECT_TRUE(waitUntil([&] {
        return std::none_of(kShowFiles.begin(), kShowFiles.end(),
            [&](const TorrentFileSpec& f) { return QFileInfo::exists(downloads + "/Show/" + f.path); });
    }));

    // Clearing completed transfers with none finished does nothing at all.
    h.toasts.clear();
    s.clearCompletedTransfers();
    EXPECT_TRUE(h.toasts.isEmpty());
}

TEST_F(AppStateEngineTest, PollTableIdleSleepAndWake)
{
    AppState& s = h.start();
    ASSERT_TRUE(waitUntil([&] { return s.globalStats().isDaemonOnline; })) << s.daemonErrorMessage().value_or("");
    // Nothing at all: the idle interval (the engine goes to sleep after this round's second idle snapshot).
    s.handleDroppedOrOpenedURLs({QUrl::fromLocalFile(seededTorrent("Show", kShowFiles))});
    ASSERT_TRUE(waitUntil([&] { return h.sawToast("Transfer added."); }));
    waitFor("Show", [](const TransferItem& t) { return t.phase == TransferPhase::seeding; });

    // Seeding: 3.5 s on mains, 4.5 s on battery.
    EXPECT_EQ(nextPollRound(h), 3500);
    h.power.onBattery = true;
    EXPECT_EQ(nextPollRound(h), 4500);
    EXPECT_TRUE(s.memoryTelemetry().onBatteryPower);
    h.power.onBattery = false;

    // Connecting (a magnet that never finds its metadata): 1.2 s.
    s.submitInlineMagnetOrURL("magnet:?xt=urn:btih:" + kWaitingHash + "&dn=Waiting");
    ASSERT_TRUE(waitUntil([&] { return s.pendingMagnets().isEmpty(); }));
    EXPECT_EQ(nextPollRound(h), 1200);
    const TransferItem waiting = waitFor("Waiting", [](const TransferItem&) { return true; });
    s.removeTransfer(waiting, false);
    ASSERT_TRUE(waitUntil([&] { return !findByName(s, "Waiting"); }));

    // Paused only: 8 s, and two idle snapshots in a row put the engine to sleep.
    // An open inspector keeps it awake.
    TransferItem show = waitFor("Show", [](const TransferItem&) { return true; });
    s.setInspectedTransferID(show.id());
    pauseInTheEngine(show);
    show = waitFor("Show", [](const TransferItem& t) { return t.phase == TransferPhase::completed; });
    const qint64 pid = *h.daemon->currentPID();
    h.snapshot();
    h.snapshot();
    EXPECT_FALSE(s.isEngineSleeping());
    EXPECT_EQ(s.consecutiveIdleSnapshots(), 0);
    s.setInspectedTransferID(std::nullopt);
    h.snapshot();
    EXPECT_EQ(s.consecutiveIdleSnapshots(), 1);
    EXPECT_FALSE(s.isEngineSleeping());
    h.snapshot();
    EXPECT_TRUE(s.isEngineSleeping());
    EXPECT_TRUE(s.memoryTelemetry().isEngineSleeping);
    EXPECT_TRUE(s.globalStats().isDaemonOnline);
    EXPECT_EQ(s.globalStats().downloadSpeedBps, 0);
    EXPECT_EQ(s.globalStats().uploadSpeedBps, 0);
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); }));
    EXPECT_FALSE(h.daemon->currentPID());

    // Asleep: 12 s rounds that do not contact the engine.
    EXPECT_EQ(nextPollRound(h), 12000);
    EXPECT_EQ(nextPollRound(h), 12000);
    EXPECT_FALSE(h.daemon->currentPID());
    EXPECT_TRUE(findByName(s, "Show"));

    // The next action wakes it: the engine comes back with the transfer, which resumes.
    s.togglePauseResume(show);
    EXPECT_FALSE(s.isEngineSleeping());
    EXPECT_EQ(s.consecutiveIdleSnapshots(), 0);
    waitFor("Show", [](const TransferItem& t) { return t.phase == TransferPhase::seeding; });
    EXPECT_TRUE(h.daemon->currentPID());
    EXPECT_NE(*h.daemon->currentPID(), pid);
}

TEST_F(AppStateEngineTest, SnapshotsOverlappingAnActionDoNotCountTowardsSleep)
{
    AppState& s = h.start();
    s.handleDroppedOrOpenedURLs({QUrl::fromLocalFile(seededTorrent("Show", kShowFiles))});
    TransferItem show = waitFor("Show", [](const TransferItem& t) { return t.phase == TransferPhase::seeding; });
    // The open inspector keeps the engine awake until the stage is set.
    s.setInspectedTransferID(show.id());
    pauseInTheEngine(show);
    waitFor("Show", [](const TransferItem& t) { return t.phase == TransferPhase::completed; });
    h.snapshot();
    ASSERT_EQ(s.consecutiveIdleSnapshots(), 0);

    // A snapshot under way when the user acts may have been answered from before the action: it is no
    // evidence of idleness, or two such reads would stop the engine under a transfer just resumed.
    QCoro::Task<void> begunBefore = s.refreshEngineSnapshot();
    s.setInspectedTransferID(std::nullopt);
    s.pauseAllTransfers();
    run(std::move(begunBefore));
    ASSERT_TRUE(waitUntil([&] { return h.sawToast("Paused transfers."); }));
    EXPECT_EQ(s.consecutiveIdleSnapshots(), 1);
    EXPECT_FALSE(s.isEngineSleeping());

    // Snapshots taken after it count as before.
    h.snapshot();
    EXPECT_TRUE(s.isEngineSleeping());
}

// The engine sets a damaged saved session aside and starts empty; the user is told what was kept and
// where, once, rather than shown an empty list as if nothing had happened.
TEST_F(AppStateEngineTest, ADamagedEngineSessionIsToldWithWhereItWasKept)
{
    const QString session = h.temp.filePath(QStringLiteral("session"));
    QDir().mkpath(session);
    ASSERT_TRUE(writeBytes(session + QStringLiteral("/session.json"), "{\"torrents\": [damaged"));
    AppState& s = h.start();
    ASSERT_TRUE(waitUntil([&] { return s.globalStats().isDaemonOnline; })) << s.daemonErrorMessage().value_or("");
    const QStringList aside = QDir(session).entryList({QStringLiteral("session.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    const QString told = QStringLiteral("The engine could not read its saved transfer list and started empty. "
                                        "The damaged file was kept as %1.")
                             .arg(session + QLatin1Char('/') + aside.front());
    ASSERT_TRUE(waitUntil([&] { return h.sawToast(told); })) << h.toastTexts().join(" | ").toStdString();
    run(s.refreshEngineSnapshot());
    run(s.refreshEngineSnapshot());
    EXPECT_EQ(h.toastTexts().count(told), 1);
    EXPECT_TRUE(
        std::any_of(h.toasts.begin(), h.toasts.end(), [&](const auto& t) { return t.message == told && t.isError; }));
    EXPECT_TRUE(s.transfers().isEmpty());
}

TEST_F(AppStateEngineTest, PausedMagnetWaitingForMetadataLetsTheEngineSleep)
{
    AppState& s = h.start();
    s.submitInlineMagnetOrURL("magnet:?xt=urn:btih:" + kWaitingHash + "&dn=Waiting");
    ASSERT_TRUE(waitUntil([&] { return s.pendingMagnets().isEmpty(); }));
    const TransferItem waiting =
        waitFor("Waiting", [](const TransferItem& t) { return t.phase == TransferPhase::initializing; });
    EXPECT_EQ(s.consecutiveIdleSnapshots(), 0);

    // The engine holds the pause until the metadata arrives; the row is paused from now on, not
    // connecting, and the poll treats it as at rest.
    pauseInTheEngine(waiting);
    waitFor("Waiting", [](const TransferItem& t) { return t.phase == TransferPhase::paused; });
    EXPECT_EQ(s.consecutiveIdleSnapshots(), 1);
    h.snapshot();
    EXPECT_TRUE(s.isEngineSleeping());
    EXPECT_EQ(nextPollRound(h), 12000);
}
