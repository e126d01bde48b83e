// The texts and rules of the transfers screen, its rows, the inspector and the two pop-overs.

#include "screens/transfers/PopoverText.h"
#include "screens/transfers/TransferRowText.h"
#include "screens/transfers/TransfersHeaderParts.h"
#include "screens/transfers/TransfersViewText.h"

#include "fakes/TransferBuilder.h"
#include "model/ReleaseMetadataParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace fernwake;
using fernwake::testing::TransferBuilder;

namespace {

// The LL suffix makes the whole product 64-bit; multiples such as 3 * GiB would not fit a 32-bit
// int.
constexpr qint64 GiB = 1024LL * 1024 * 1024;

// The defaults describe a transfer with a known hash and a name that does not look like a video.
// Tests pass an empty hash for a magnet still being resolved, and a release-style name where Watch
// or the title parser matters.
TransferItem transfer(TransferPhase phase, qint64 total = 0, qint64 done = 0, qint64 uploaded = 0,
    QString name = QStringLiteral("Some.Archive.tar"),
    QString hash = QStringLiteral("abcdef0123456789abcdef0123456789abcdef01"))
{
    return TransferBuilder(name).id(7).hash(hash).parsed().phase(phase).bytes(total, done).uploaded(uploaded);
}

TransferFileItem file(qint64 index, QString path, qint64 length, qint64 done, bool included = true)
{
    return TransferFileItem{index, path, length, done, included};
}

GlobalSessionStats stats(bool online, qint64 fetched, qint64 uploaded)
{
    GlobalSessionStats s;
    s.isDaemonOnline = online;
    s.totalFetchedBytes = fetched;
    s.totalUploadedBytes = uploaded;
    return s;
}

RuntimeMemoryTelemetry memory(double app, double engine)
{
    RuntimeMemoryTelemetry t;
    t.appResidentMB = app;
    t.daemonResidentMB = engine;
    return t;
}

} // namespace

TEST(TransfersViewText, HeaderStatusAndLiveFlag)
{
    using namespace TransfersViewText;
    const auto unlocked = VPNTunnelLockStatus::unlocked();
    const auto frozen = VPNTunnelLockStatus::killSwitchFrozen(QStringLiteral("wg0"));
    struct Case {
        VPNTunnelLockStatus vpn;
        GlobalSessionStats stats;
        bool sleeping;
        QString text;
        bool live;
    };
    // The cases show which state wins. A frozen tunnel hides the ratio even while the engine is
    // online. An offline engine reads as starting, unless it is asleep, when the ratio stays and
    // counts as live. With nothing fetched the ratio is 0.00 instead of a division by zero;
    // otherwise 3 GiB over 2 GiB gives 1.50.
    const Case cases[] = {
        {frozen, stats(true, 10, 10), false, QStringLiteral("Frozen"), false},
        {unlocked, stats(false, 0, 0), false, QStringLiteral("Starting"), false},
        {unlocked, stats(false, 2 * GiB, 3 * GiB), true, QStringLiteral("Ratio: 1.50"), true},
        {unlocked, stats(true, 0, 5000), false, QStringLiteral("Ratio: 0.00"), true},
        {unlocked, stats(true, 2 * GiB, 3 * GiB), false, QStringLiteral("Ratio: 1.50"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(headerRatioText(c.vpn, c.stats, c.sleeping), c.text);
        EXPECT_EQ(headerIsLive(c.vpn, c.stats, c.sleeping), c.live) << c.text.toStdString();
    }
}

TEST(TransfersViewText, Pills)
{
    using namespace TransfersViewText;
    const auto frozen = VPNTunnelLockStatus::killSwitchFrozen(QStringLiteral("wg0"));
    EXPECT_EQ(vpnPillLabel(frozen), QStringLiteral("wg0 Off"));
    EXPECT_EQ(vpnPillIcon(frozen), QStringLiteral("exclamationmark.shield.fill"));
    EXPECT_TRUE(vpnPillIsWarning(frozen));
    EXPECT_FALSE(vpnPillIsGreen(frozen));
    const auto active = VPNTunnelLockStatus::lockedActive(QStringLiteral("tun0"), QStringLiteral("10.8.0.2"));
    EXPECT_EQ(vpnPillLabel(active), QStringLiteral("tun0"));
    EXPECT_EQ(vpnPillIcon(active), QStringLiteral("lock.shield.fill"));
    EXPECT_TRUE(vpnPillIsGreen(active));
    EXPECT_EQ(vpnPillLabel(VPNTunnelLockStatus::unlocked()), QStringLiteral("VPN"));
    EXPECT_EQ(vpnPillIcon(VPNTunnelLockStatus::unlocked()), QStringLiteral("shield"));

    // App and engine memory are added, cut to whole megabytes and never shown below 18: 5.0 + 0.9
    // gives "18 MB", while 200.0 + 40.7 gives "240 MB", not 241.
    EXPECT_EQ(batteryPillLabel(false, memory(5.0, 0.9)), QStringLiteral("18 MB"));
    EXPECT_EQ(batteryPillLabel(false, memory(200.0, 40.7)), QStringLiteral("240 MB"));
    // NaN and infinity must be caught before the sum becomes an integer, since converting them is
    // undefined in C++. Both fall back to the minimum.
    EXPECT_EQ(batteryPillLabel(false, memory(std::numeric_limits<double>::quiet_NaN(), 1)), QStringLiteral("18 MB"));
    EXPECT_EQ(batteryPillLabel(false, memory(std::numeric_limits<double>::infinity(), 1)), QStringLiteral("18 MB"));
    // While the engine sleeps the memory figure is ignored, even at 300 MB.
    EXPECT_EQ(batteryPillLabel(true, memory(300, 0)), QStringLiteral("0% Idle"));
    EXPECT_EQ(batteryPillIcon(true), QStringLiteral("leaf.fill"));
    EXPECT_EQ(batteryPillIcon(false), QStringLiteral("memorychip"));
    // Either condition alone turns the pill green: a sleeping engine, or running on battery power.
    EXPECT_TRUE(batteryPillIsGreen(true, memory(0, 0)));
    auto onBattery = memory(0, 0);
    onBattery.onBatteryPower = true;
    EXPECT_TRUE(batteryPillIsGreen(false, onBattery));
    EXPECT_FALSE(batteryPillIsGreen(false, memory(0, 0)));
}

TEST(TransfersViewText, HeaderControlsListAreaAndStrip)
{
    using namespace TransfersViewText;
    EXPECT_EQ(addButtonSymbol(false), QStringLiteral("plus"));
    EXPECT_EQ(addButtonHelp(false), QStringLiteral("Add magnet or .torrent URL (Ctrl+L)"));
    EXPECT_EQ(addButtonSymbol(true), QStringLiteral("xmark"));
    EXPECT_EQ(addButtonHelp(true), QStringLiteral("Close"));
    EXPECT_EQ(openTorrentHelp(), QStringLiteral("Open .torrent file (Ctrl+O)"));
    EXPECT_EQ(folderButtonHelp(QStringLiteral("/data/dl")), QStringLiteral("Open Downloads folder (/data/dl)"));

    // The first flag only matters when the other two are both true: it then chooses between the
    // onboarding card and the no-match card. If either of the others is false, the rows are shown.
    EXPECT_EQ(listArea(true, true, true), ListArea::onboarding);
    EXPECT_EQ(listArea(true, false, true), ListArea::rows); // a pending link replaces the card at once
    EXPECT_EQ(listArea(false, true, true), ListArea::noMatch);
    EXPECT_EQ(listArea(false, false, true), ListArea::rows);
    EXPECT_EQ(listArea(false, true, false), ListArea::rows);

    EXPECT_EQ(sortMenuItemTitle(TransferSortOrder::size), QStringLiteral("Sort by Size"));
    EXPECT_FALSE(showsOverflowMenu(true));
    // With a count of 0 the clear entry is left out altogether, so the divider sits at index 2.
    // With a count of 1 the clear entry takes that place and the title entry moves to index 4.
    const auto none = overflowMenuEntries(0, false);
    ASSERT_EQ(none.size(), 4);
    EXPECT_EQ(none[0].title, QStringLiteral("Pause All"));
    EXPECT_EQ(none[1].title, QStringLiteral("Resume All"));
    EXPECT_EQ(none[2].action, OverflowAction::divider);
    EXPECT_EQ(none[3].title, QStringLiteral("Raw Release Filenames"));
    const auto some = overflowMenuEntries(1, true);
    ASSERT_EQ(some.size(), 5);
    EXPECT_EQ(some[2].title, QStringLiteral("Clear Completed (Keep Files)"));
    // The entry names the mode a click would switch to, not the current one: with raw names
    // showing it offers clean titles.
    EXPECT_EQ(some[4].title, QStringLiteral("Clean Media Titles"));
    EXPECT_EQ(titleModeHelp(true), QStringLiteral("Show clean titles (Ctrl+Shift+D)"));
    EXPECT_EQ(titleModeHelp(false), QStringLiteral("Show raw filenames (Ctrl+Shift+D)"));
}

TEST(TransfersViewText, OnboardingTexts)
{
    using namespace TransfersViewText;
    const QString home = QStringLiteral("/home/ana");
    EXPECT_EQ(
        abbreviatingHome(QStringLiteral("/home/ana/Downloads/Fernwake"), home), QStringLiteral("~/Downloads/Fernwake"));
    EXPECT_EQ(abbreviatingHome(home, home), QStringLiteral("~"));
    // A sibling folder whose name merely begins with the home folder's name must stay whole, so
    // the match has to end at a path separator and not just share a prefix.
    EXPECT_EQ(abbreviatingHome(QStringLiteral("/home/anab/x"), home), QStringLiteral("/home/anab/x"));
    EXPECT_EQ(abbreviatingHome(QStringLiteral("/mnt/media"), home), QStringLiteral("/mnt/media"));
    // A home of "/" is a prefix of every absolute path; shortening is skipped there, or every path
    // would start with a tilde.
    EXPECT_EQ(abbreviatingHome(QStringLiteral("/mnt/media"), QStringLiteral("/")), QStringLiteral("/mnt/media"));
    EXPECT_EQ(freeSpaceSuffix(std::nullopt), QString());
    EXPECT_EQ(freeSpaceSuffix(QStringLiteral("12.00 GB free")), QStringLiteral("· 12.00 GB free"));
    EXPECT_EQ(demoRowIcon(QStringLiteral("magnet:?xt=urn:btih:x")), QStringLiteral("link"));
    // The scheme is compared with case, so an upper-case magnet link gets the film icon like an
    // ordinary address.
    EXPECT_EQ(demoRowIcon(QStringLiteral("MAGNET:?xt")), QStringLiteral("film"));
    EXPECT_EQ(demoRowIcon(QStringLiteral("https://example.org/a.torrent")), QStringLiteral("film"));
    EXPECT_EQ(demoRowHelp(QStringLiteral("Sintel")), QStringLiteral("Download Sintel"));
}

TEST(TransferRowText, StatusLine)
{
    using namespace TransferRowText;
    // 1288490189 of 3038678835 bytes is 42.40%, and in units of 1024 the sizes read 1.20 GB and
    // 2.83 GB. The 96636764 uploaded bytes are divided by the total, which gives 0.03; dividing by
    // the downloaded bytes would give about 0.07.
    EXPECT_EQ(statusLineText(transfer(TransferPhase::downloading, 3038678835, 1288490189, 96636764)),
        QStringLiteral("Downloading · 42.4% · 1.20 GB / 2.83 GB · Ratio 0.03"));
    EXPECT_EQ(statusLineText(transfer(TransferPhase::initializing)),
        QStringLiteral("Connecting · 0.0% · 0 B / 0 B · Ratio 0.00"));
    // With no sizes known the phase decides the percentage: seeding counts as complete, while the
    // connecting transfer above stays at 0.0%.
    EXPECT_EQ(
        statusLineText(transfer(TransferPhase::seeding)), QStringLiteral("Seeding · 100.0% · 0 B / 0 B · Ratio 0.00"));
    // The ratio divides by the larger of downloaded and total bytes.
    EXPECT_EQ(transferRatio(transfer(TransferPhase::downloading, 1000, 400, 1000)), 1.0);
    // Here 4000 downloaded bytes exceed the total of 1000, so 1000 uploaded gives 0.25. In the
    // line above the total is the larger, so the result is 1.0 and not 1000 / 400 = 2.5.
    EXPECT_EQ(transferRatio(transfer(TransferPhase::seeding, 1000, 4000, 1000)), 0.25);
}

TEST(TransferRowText, ButtonsDotsAndRightHandByPhase)
{
    using namespace TransferRowText;
    struct Case {
        TransferPhase phase;
        QString symbol;
        DotColor dot;
        bool pausedTrack;
    };
    // Paused and completed transfers offer play, and a failed one still offers pause. Only the
    // paused phase draws the paused track; completed keeps the mint dot although its button also
    // resumes.
    const Case cases[] = {
        {TransferPhase::initializing, QStringLiteral("pause.fill"), DotColor::mint, false},
        {TransferPhase::downloading, QStringLiteral("pause.fill"), DotColor::mint, false},
        {TransferPhase::seeding, QStringLiteral("pause.fill"), DotColor::mint, false},
        {TransferPhase::paused, QStringLiteral("play.fill"), DotColor::muted, true},
        {TransferPhase::completed, QStringLiteral("play.fill"), DotColor::mint, false},
        {TransferPhase::failed, QStringLiteral("pause.fill"), DotColor::error, false},
    };
    for (const Case& c : cases) {
        // Every phase gets the same error, ETA, speeds and peers, so any difference in the results
        // comes from the phase alone.
        auto item = transfer(c.phase, 100, 50);
        item.errorMessage = QStringLiteral("tracker said no");
        item.etaText = QStringLiteral("3m");
        item.downloadSpeedBps = 2048;
        item.uploadSpeedBps = 512;
        item.livePeers = 4;
        SCOPED_TRACE(item.phase.displayText().toStdString());
        EXPECT_EQ(pauseResumeSymbol(item), c.symbol);
        EXPECT_EQ(pauseResumeHelp(item), c.symbol == QStringLiteral("play.fill") ? "Resume" : "Pause");
        EXPECT_EQ(statusDotColor(item), c.dot);
        EXPECT_EQ(progressIsPaused(item), c.pausedTrack);
        // Downloading and seeding show their live figures even though an error message is set; in
        // the other phases the message takes the place. Speeds divide by 1024, so 2048 reads 2.0
        // KB/s and 512 reads 0.5 KB/s.
        const StatusRight right = statusRight(item);
        if (c.phase == TransferPhase::downloading) {
            EXPECT_EQ(right.kind, StatusRight::Kind::downloading);
            EXPECT_EQ(right.eta, QStringLiteral("ETA 3m ·"));
            EXPECT_EQ(right.text, QStringLiteral("↓ 2.0 KB/s  ↑ 0.5 KB/s"));
        } else if (c.phase == TransferPhase::seeding) {
            EXPECT_EQ(right.kind, StatusRight::Kind::seeding);
            EXPECT_EQ(right.text, QStringLiteral("4 peers · ↑ 0.5 KB/s"));
        } else {
            EXPECT_EQ(right.kind, StatusRight::Kind::error);
            EXPECT_EQ(right.text, QStringLiteral("tracker said no"));
        }
        // Without a message the remaining phases have nothing to show on the right, although
        // speeds and peers are still set on the item.
        item.errorMessage.reset();
        if (c.phase != TransferPhase::downloading && c.phase != TransferPhase::seeding) {
            EXPECT_EQ(statusRight(item).kind, StatusRight::Kind::none);
        }
    }
    // Without an ETA the whole piece is empty, so no bare "ETA" or separator dot is left in front
    // of the speeds.
    auto noEta = transfer(TransferPhase::downloading);
    EXPECT_EQ(statusRight(noEta).eta, QString());
}

TEST(TransferRowText, WatchOnlyWherePlayable)
{
    using namespace TransferRowText;
    // Nothing listed yet and a name that does not look like a video: no Watch anywhere.
    auto archive = transfer(TransferPhase::initializing, 0, 0, 0, QStringLiteral("ubuntu-24.04-desktop-amd64.iso"));
    EXPECT_FALSE(showsWatchPill(archive));
    EXPECT_EQ(iconSymbol(archive), QStringLiteral("shippingbox"));
    EXPECT_NE(contextMenuEntries(archive).first().action, MenuAction::watch);

    auto video = transfer(TransferPhase::downloading, 100, 10, 0, QStringLiteral("Show.Name.S01E02.1080p.WEB-DL.x265"));
    video.files = {file(0, QStringLiteral("Show/E02.mkv"), 100, 10), file(1, QStringLiteral("Show/E02.srt"), 5, 5)};
    EXPECT_TRUE(showsWatchPill(video));
    EXPECT_EQ(iconSymbol(video), QStringLiteral("film"));
    EXPECT_EQ(watchPillHelp(video), QStringLiteral("Watch live in Glowreel while downloading"));
    // The phase is still downloading; the help text changes because the downloaded bytes have
    // reached the total of 100.
    video.downloadedBytes = 100;
    EXPECT_EQ(watchPillHelp(video), QStringLiteral("Play in Glowreel"));

    // Files listed, none playable: the video-looking name no longer counts.
    auto subsOnly = video;
    // The name is only a stand-by for the time before files are known. Once the list has entries,
    // they alone decide, and a subtitle file is not playable.
    subsOnly.files = {file(0, QStringLiteral("E02.srt"), 5, 5)};
    EXPECT_FALSE(showsWatchPill(subsOnly));
}

TEST(TransferRowText, ContextMenu)
{
    using namespace TransferRowText;
    // Dividers are written as "-", so the comparisons below also fix where the separators fall.
    auto titles = [](const QList<MenuEntry>& entries) {
        QStringList out;
        for (const auto& e : entries)
            out << (e.action == MenuAction::divider ? QStringLiteral("-") : e.title);
        return out;
    };
    // No files are listed here, so the Watch entry rests on the video-like name alone.
    auto video = transfer(TransferPhase::paused, 0, 0, 0, QStringLiteral("Film.2019.1080p.BluRay.x264.mkv"));
    EXPECT_EQ(titles(contextMenuEntries(video)),
        QStringList({"Watch in Glowreel", "-", "Resume", "Inspect Files & Episodes…", "Show in Files",
            "Copy Magnet Link", "-", "Remove from List (Keep Files)", "Delete Transfer & Local Files…"}));
    EXPECT_TRUE(contextMenuEntries(video).last().isDestructive);
    // An empty hash drops the magnet entry. The unplayable name drops Watch together with its
    // divider, so the menu does not open with a separator.
    auto resolving = transfer(TransferPhase::downloading, 0, 0, 0, QStringLiteral("data.bin"), QString());
    EXPECT_EQ(titles(contextMenuEntries(resolving)),
        QStringList({"Pause", "Inspect Files & Episodes…", "Show in Files", "-", "Remove from List (Keep Files)",
            "Delete Transfer & Local Files…"}));
}

TEST(TransferRowText, TitleBlock)
{
    using namespace TransferRowText;
    auto item = transfer(TransferPhase::downloading, 0, 0, 0, QStringLiteral("Show.Name.S01E02.1080p.WEB-DL.x265-GRP"));
    // In raw mode the release name stands alone: badges and the alternate title are left empty so
    // that nothing parsed appears beside it.
    const TitleBlock raw = titleBlock(item, true);
    EXPECT_TRUE(raw.isRaw);
    EXPECT_EQ(raw.title, item.rawName);
    EXPECT_TRUE(raw.badges.isEmpty());
    EXPECT_TRUE(raw.alternate.isEmpty());
    const TitleBlock clean = titleBlock(item, false);
    EXPECT_EQ(clean.title, item.parsedRelease.displayTitle);
    EXPECT_EQ(clean.badges, item.parsedRelease.summaryBadges());
    // The alternate is set by hand because only its formatting is under test: the title block adds
    // the parentheses itself.
    item.parsedRelease.alternateTitle = QStringLiteral("Other");
    EXPECT_EQ(titleBlock(item, false).alternate, QStringLiteral("(Other)"));
}

TEST(TransferRowText, InspectorTexts)
{
    using namespace TransferRowText;
    // 1 GiB uploaded against 2 GiB downloaded gives the ratio 0.50 expected in the last tile.
    auto item = transfer(TransferPhase::seeding, 2 * GiB, 2 * GiB, GiB);
    item.livePeers = 0;
    item.seeders = 0;
    item.outputFolder = QStringLiteral("/data/dl");
    const auto metrics = inspectorMetrics(item);
    ASSERT_EQ(metrics.size(), 4);
    EXPECT_EQ(metrics[0].caption, QStringLiteral("STATUS"));
    EXPECT_EQ(metrics[0].value, QStringLiteral("Seeding"));
    EXPECT_TRUE(metrics[0].isLive);
    EXPECT_EQ(metrics[1].value, QStringLiteral("2.00 GB"));
    EXPECT_EQ(metrics[2].value, QStringLiteral("0 (0 seed)"));
    EXPECT_EQ(metrics[3].value, QStringLiteral("0.50"));
    // Only the status tile can be live. The loop below shows that it stops being so once the
    // transfer is paused, completed or failed.
    EXPECT_FALSE(metrics[1].isLive || metrics[2].isLive || metrics[3].isLive);
    for (auto phase : {TransferPhase::paused, TransferPhase::completed, TransferPhase::failed})
        EXPECT_FALSE(inspectorMetrics(transfer(phase))[0].isLive);

    EXPECT_EQ(inspectorHashLine(item), QStringLiteral("HASH: abcdef0123456789abcdef0123456789abcdef01"));
    EXPECT_TRUE(showsCopyMagnet(item));
    EXPECT_EQ(inspectorFolderLine(item), QStringLiteral("FOLDER: /data/dl"));
    // An empty hash stands for a magnet still resolving: the line says so, and there is no link to
    // copy yet.
    auto resolving = transfer(TransferPhase::initializing, 0, 0, 0, QStringLiteral("x"), QString());
    EXPECT_EQ(inspectorHashLine(resolving), QStringLiteral("HASH: Resolving…"));
    EXPECT_FALSE(showsCopyMagnet(resolving));
    EXPECT_EQ(filesCaption(resolving), QStringLiteral("FILES (0)"));

    struct FileCase {
        qint64 length, done;
        int percent;
        QString detail;
    };
    // Percentages are cut, not rounded, and held between 0 and 100: 999 of 1000 is 99, 250 of 100
    // is 100, and -5 is 0. A zero length gives 0 without dividing. 29 of 100 catches
    // floating-point cutting, since 0.29 * 100 is slightly below 29 in a double. In the last case
    // multiplying by 100 first would overflow 64 bits, and as doubles both numbers round to the
    // same value, which would give 100.
    const FileCase files[] = {
        {0, 0, 0, QStringLiteral("0% · 0 B")},
        {0, 50, 0, QStringLiteral("0% · 0 B")},
        {1000, 999, 99, QStringLiteral("99% · 1000 B")},
        {100, 29, 29, QStringLiteral("29% · 100 B")},
        {100, 250, 100, QStringLiteral("100% · 100 B")},
        {100, -5, 0, QStringLiteral("0% · 100 B")},
        {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max() - 1, 99, QString()},
    };
    for (const FileCase& c : files) {
        const auto f = file(0, QStringLiteral("a.mkv"), c.length, c.done);
        EXPECT_EQ(filePercent(f), c.percent) << c.length << " " << c.done;
        // The largest-value case leaves its detail out, so only its percentage is compared.
        if (!c.detail.isEmpty()) {
            EXPECT_EQ(fileDetailText(f), c.detail);
        }
    }
}

TEST(VPNPopoverText, StatesTable)
{
    using namespace VPNPopoverText;
    const NetworkInterfaceOption wg{
        QStringLiteral("wg0"), QStringLiteral("10.2.0.2"), QStringLiteral("10.2.0.2"), true};
    struct Case {
        VPNTunnelLockStatus status;
        QString bound;
        QString pill;
        bool green, warning;
        QString tunnel, leak;
        bool leakHighlighted;
        LockButton::Kind button;
        QString buttonTitle, argument;
    };
    // An unlocked state offers a lock button only if it carries a tunnel to lock to, and the
    // button's argument is that interface's name. Locked and frozen states both offer Unlock,
    // which needs no argument. The leak tile is highlighted in both, because a frozen tunnel lets
    // nothing out either.
    const Case cases[] = {
        {VPNTunnelLockStatus::unlocked(), QString(), "Standard", false, false, "Automatic", "Unbound", false,
            LockButton::Kind::none, QString(), QString()},
        {VPNTunnelLockStatus::unlocked(wg), QString(), "Standard", false, false, "Automatic", "Unbound", false,
            LockButton::Kind::lock, "Lock wg0", "wg0"},
        {VPNTunnelLockStatus::lockedActive("wg0", "10.2.0.2"), "wg0", "Encrypted", true, false, "wg0", "0 Bytes", true,
            LockButton::Kind::unlock, "Unlock", QString()},
        {VPNTunnelLockStatus::killSwitchFrozen("wg1"), " wg1", "Frozen Instantly", false, true, " wg1", "0 Bytes", true,
            LockButton::Kind::unlock, "Unlock", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pill.toStdString());
        const StatusPill pill = statusPill(c.status);
        EXPECT_EQ(pill.text, c.pill);
        EXPECT_EQ(pill.isSecondaryGreen, c.green);
        EXPECT_EQ(pill.isWarning, c.warning);
        // The tunnel tile takes the bound name, not the lock status, and shows it untouched: "
        // wg1" keeps its leading space. An empty name reads as "Automatic".
        EXPECT_EQ(tunnelTileValue(c.bound), c.tunnel);
        EXPECT_EQ(leakTileValue(c.status), c.leak);
        EXPECT_EQ(leakTileHighlighted(c.status), c.leakHighlighted);
        const LockButton button = lockButton(c.status);
        EXPECT_EQ(button.kind, c.button);
        EXPECT_EQ(button.title, c.buttonTitle);
        EXPECT_EQ(button.argument, c.argument);
    }
}

TEST(VPNPopoverText, PickerEntries)
{
    using namespace VPNPopoverText;
    const QList<NetworkInterfaceOption> interfaces = {
        {QStringLiteral("eth0"), QStringLiteral("192.168.1.4"), QStringLiteral("192.168.1.4"), false},
        {QStringLiteral("wg0"), QStringLiteral("10.2.0.2"), QStringLiteral("10.2.0.2"), true},
    };
    // Joining text and tag with "=" checks what the user sees and the value the choice stands for
    // together. The automatic entry has an empty tag, so it ends in a bare "=".
    auto texts = [](const QList<PickerEntry>& entries) {
        QStringList out;
        for (const auto& e : entries)
            out << e.text + QStringLiteral("=") + e.tag;
        return out;
    };
    EXPECT_EQ(texts(pickerEntries(QString(), {})), QStringList({"Automatic (All Interfaces)="}));
    // The bound wg0 is already among the interfaces, so no offline entry is added. The last field
    // of each option decides whether the VPN mark appears.
    EXPECT_EQ(texts(pickerEntries(QStringLiteral("wg0"), interfaces)),
        QStringList({"Automatic (All Interfaces)=", "eth0 (192.168.1.4)=eth0", "wg0 · VPN (10.2.0.2)=wg0"}));
    // Names compare exactly: a bound "WG0" is offline even while "wg0" is up.
    EXPECT_EQ(texts(pickerEntries(QStringLiteral("WG0"), interfaces)).last(), QStringLiteral("WG0 (Offline)=WG0"));
    // A bound interface that is not up is still appended, so the picker can show the current
    // setting instead of appearing to be on automatic.
    EXPECT_EQ(texts(pickerEntries(QStringLiteral("tun9"), {})),
        QStringList({"Automatic (All Interfaces)=", "tun9 (Offline)=tun9"}));
}

TEST(BatteryPopoverText, FigureBarAndEngineLine)
{
    using namespace BatteryPopoverText;
    struct Case {
        double app, engine;
        QString text;
        double fraction;
    };
    // The text has a floor of 18 MB and the bar is held between 0.07 and 0.45. 60 + 40 = 100 lies
    // between the limits and gives 100 / 520, about 0.19. 250.9 would give about 0.48 and is
    // capped at 0.45, while its text is cut to 250. 18.7 would give about 0.04 and is raised to
    // 0.07.
    const Case cases[] = {
        {0, 0, QStringLiteral("18 MB"), 0.07},
        {12.9, 0, QStringLiteral("18 MB"), 0.07},
        {18.7, 0, QStringLiteral("18 MB"), 0.07},
        {60, 40, QStringLiteral("100 MB"), 100.0 / 520.0},
        {250, 0.9, QStringLiteral("250 MB"), 0.45},
        {400, 100, QStringLiteral("500 MB"), 0.45},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(totalText(memory(c.app, c.engine)), c.text);
        // The division by 520 is not exact in binary, so the fraction is compared with a tolerance
        // of a few units in the last place.
        EXPECT_DOUBLE_EQ(ownBarFraction(memory(c.app, c.engine)), c.fraction) << c.text.toStdString();
    }
    EXPECT_EQ(kReferenceFraction, 0.86);
    EXPECT_EQ(engineLine(true), QStringLiteral("Engine: Sleeping (0% CPU)"));
    EXPECT_EQ(engineLine(false), QStringLiteral("Engine: Active"));
}

// The telemetry card is as wide as its read-outs: padded 12 aside, 12 between parts, sparkline 68.
TEST(TransfersViewText, TelemetryCardFollowsItsReadouts)
{
    TelemetryReadoutCard card;
    // Measuring with the card's own font keeps the expected widths right whatever fonts the
    // machine has.
    const QFont& font = card.readoutFont();
    struct Case {
        QString down;
        QString up;
    };
    for (const Case& c : QList<Case>{{QStringLiteral("0.0 KB/s"), QStringLiteral("0.0 KB/s")},
             {QStringLiteral("4.60 MB/s"), QStringLiteral("2.70 MB/s")},
             {QStringLiteral("1023.99 MB/s"), QStringLiteral("0.0 KB/s")}}) {
        // The fixed parts are four gaps of 12 and the sparkline of 68, 116 in all; the rest is the
        // two read-outs, each measured separately.
        const qreal expected = 12 + TelemetryReadoutCard::readoutWidth(font, c.down) + 12
            + TelemetryReadoutCard::readoutWidth(font, c.up) + 12 + 68 + 12;
        EXPECT_DOUBLE_EQ(TelemetryReadoutCard::cardWidth(font, c.down, c.up), expected);
    }
    // The margin of 40 makes sure the card really grows with its texts; a fixed width, or one that
    // reserves room for the longest value, would fail here.
    EXPECT_LT(TelemetryReadoutCard::cardWidth(font, QStringLiteral("0.0 KB/s"), QStringLiteral("0.0 KB/s")),
        TelemetryReadoutCard::cardWidth(font, QStringLiteral("1023.99 MB/s"), QStringLiteral("1023.99 MB/s")) - 40);
    GlobalSessionStats stats;
    stats.downloadSpeedBps = 0;
    card.setStats(stats);
    // The hint is a whole number of pixels, so the width is rounded up; rounding down could cut
    // off the last fraction. The card's own texts are used, which ties the hint to what setStats()
    // has just put on display.
    EXPECT_EQ(card.sizeHint().width(), qCeil(TelemetryReadoutCard::cardWidth(font, card.downText(), card.upText())));
}
