// Links routed into the controller, the clipboard and the choosers, and the hand-off to the companion
// player (the player itself and the desktop are the recording platform calls; the engine is real where
// a transfer must be).

#include "StateTestSupport.h"

#include "fakes/TorrentMaker.h"

#include <QDir>

using namespace fernwake;
using namespace fernwake::testing;
using namespace std::chrono_literals;

namespace {

const QString kHash = QStringLiteral("c9e15763f722f23e98a29decdfae341b98d53056");
const QUrl kPlayer = QUrl::fromLocalFile(QStringLiteral("/opt/Glowreel.app"));

} // namespace

TEST(AppStateLinks, IncomingLinksClipboardAndChoosers)
{
    ControllerHarness h{controllerTestSetup()};
    AppState& s = h.start(ControllerHarness::Engine::missing);

    // "fernwake://add" with a percent-encoded magnet adds the decoded link.
    const QString magnet = "magnet:?xt=urn:btih:" + kHash + "&dn=Big%20Show";
    QUrl add(QStringLiteral("fernwake://ADD"));
    add.setQuery("url=" + QString::fromLatin1(QUrl::toPercentEncoding(magnet)));
    s.handleIncomingURL(add);
    ASSERT_EQ(s.pendingMagnets().size(), 1);
    EXPECT_EQ(s.pendingMagnets().front().rawInput, magnet);
    EXPECT_EQ(s.pendingMagnets().front().displayTitle, "Big Show");
    // Text passed in leaves the add bar alone and goes to the configured folder.
    EXPECT_EQ(s.addLinkInput(), "");
    ASSERT_TRUE(waitUntil([&] { return s.pendingMagnets().isEmpty(); }));
    EXPECT_TRUE(h.toasts.back().isError);

    // Without a "url" item the link is submitted as its own text.
    s.handleIncomingURL(QUrl(QStringLiteral("fernwake://add?name=x")));
    ASSERT_EQ(s.pendingMagnets().size(), 1);
    EXPECT_EQ(s.pendingMagnets().front().rawInput, "fernwake://add?name=x");
    EXPECT_EQ(s.pendingMagnets().front().displayTitle, "add");
    ASSERT_TRUE(waitUntil([&] { return s.pendingMagnets().isEmpty(); }));

    // A magnet link opened with the application.
    s.handleIncomingURL(QUrl("magnet:?xt=urn:btih:" + kHash));
    ASSERT_EQ(s.pendingMagnets().size(), 1);
    EXPECT_EQ(s.pendingMagnets().front().displayTitle, QStringLiteral("Magnet c9e15763f7\u2026"));
    ASSERT_TRUE(waitUntil([&] { return s.pendingMagnets().isEmpty(); }));

    // The clipboard: empty, plain text for the add bar, and a link in any case submitted at once.
    h.toasts.clear();
    s.pasteMagnetFromClipboard();
    EXPECT_EQ(h.toasts.back().message, "Clipboard is empty.");
    EXPECT_TRUE(h.toasts.back().isError);
    h.platform->clipboard = QStringLiteral("  just some words \n");
    s.setSelectedSection(AppSection::settings);
    s.setAddLinkError(QStringLiteral("old error"));
    s.pasteMagnetFromClipboard();
    EXPECT_EQ(s.selectedSection(), AppSection::transfers);
    EXPECT_EQ(s.addLinkInput(), "just some words");
    EXPECT_TRUE(s.showInlineAddBar());
    EXPECT_FALSE(s.addLinkError());
    EXPECT_TRUE(s.pendingMagnets().isEmpty());
    h.platform->clipboard = QStringLiteral("HTTPS://files.example/Some%20Show.torrent");
    s.pasteMagnetFromClipboard();
    ASSERT_EQ(s.pendingMagnets().size(), 1);
    EXPECT_EQ(s.pendingMagnets().front().displayTitle, "Some Show.torrent");
    EXPECT_EQ(s.addLinkInput(), "just some words");
    ASSERT_TRUE(waitUntil([&] { return s.pendingMagnets().isEmpty(); }));

    // The choosers.
    h.platform->panelAnswers = {{QUrl::fromLocalFile(h.temp.filePath("chosen"))}, {}};
    s.chooseInlineDestinationFolder();
    EXPECT_EQ(s.addCustomDestinationFolder(), h.temp.filePath("chosen"));
    const OpenPanelOptions folderPanel = *h.platform->callsNamed("runOpenPanel").back().panel;
    EXPECT_EQ(folderPanel.title, "Choose Download Folder");
    EXPECT_FALSE(folderPanel.canChooseFiles);
    EXPECT_TRUE(folderPanel.canCreateDirectories);
    h.toasts.clear();
    s.openTorrentFilePanel();
    const OpenPanelOptions filePanel = *h.platform->callsNamed("runOpenPanel").back().panel;
    EXPECT_EQ(filePanel.title, "Open .torrent File");
    EXPECT_TRUE(filePanel.allowsMultipleSelection);
    EXPECT_FALSE(filePanel.canChooseDirectories);
    EXPECT_TRUE(h.toasts.isEmpty());

    // The download folder is made when missing and opened.
    EngineConfiguration config = s.config();
    config.defaultDownloadFolder = h.temp.filePath("made/here");
    run(s.saveAndApplyConfiguration(config));
    s.openDefaultDownloadsFolder();
    EXPECT_TRUE(QFileInfo(h.temp.filePath("made/here")).isDir());
    EXPECT_EQ(h.platform->calls.back().urls.value(0), QUrl::fromLocalFile(h.temp.filePath("made/here")));
}

TEST(AppStateHandoff, FeedsAndDirectMediaGoToThePlayerOrItsInstallPrompt)
{
    ControllerHarness h{controllerTestSetup()};
    AppState& s = h.start(ControllerHarness::Engine::missing);

    s.sendFeedToGlowreelWatchlist("Frieren", "https://feeds.example/rss", "1080p");
    EXPECT_EQ(s.glowreelPromoEpisodeTitle(), QStringLiteral("Frieren"));
    EXPECT_TRUE(h.platform->callsNamed("openURL").isEmpty());
    s.openDirectMediaInGlowreel("https://media.example/ep1.mp4", "Episode 1");
    EXPECT_EQ(s.glowreelPromoEpisodeTitle(), QStringLiteral("Episode 1"));

    h.platform->glowreelApp = kPlayer;
    s.setGlowreelPromoEpisodeTitle(std::nullopt);
    s.sendFeedToGlowreelWatchlist("Frieren", "https://feeds.example/rss", "1080p");
    EXPECT_EQ(s.installedGlowreelURL(), kPlayer);
    ASSERT_EQ(h.platform->callsNamed("openURL").size(), 1);
    const QUrl link = h.platform->callsNamed("openURL").front().urls.front();
    EXPECT_EQ(link.scheme(), "glowreel");
    EXPECT_EQ(link.host(), "add-feed");
    EXPECT_TRUE(link.query().contains("auto=1"));
    EXPECT_EQ(h.toasts.back().message, QStringLiteral("Synced \u201CFrieren\u201D to Glowreel."));

    s.openDirectMediaInGlowreel("https://media.example/ep1.mp4", "Episode 1");
    ASSERT_EQ(h.platform->callsNamed("openWithApplicationDetached").size(), 1);
    EXPECT_EQ(h.toasts.back().message, QStringLiteral("Playing \u201CEpisode 1\u201D in Glowreel."));
    s.openDirectMediaInGlowreel("not a url at all", "Broken");
    EXPECT_EQ(s.glowreelPromoEpisodeTitle(), QStringLiteral("Broken"));
    EXPECT_FALSE(s.glowreelPromoEpisodeTitle() == std::nullopt);
}

TEST(AppStateHandoff, FinishedFileOpensFromDiskWithoutTheEngine)
{
    ControllerHarness h{controllerTestSetup()};
    h.platform->glowreelApp = kPlayer;
    AppState& s = h.start(ControllerHarness::Engine::missing);
    const QString folder = h.temp.filePath("library");
    writeTorrentData(folder, {{"Show/E01.mkv", QByteArray(100, 'x')}});
    TransferItem finished;
    finished.engineID = 3;
    finished.rawName = "Show";
    finished.parsedRelease.displayTitle = "Show";
    finished.phase = TransferPhase::completed;
    finished.totalBytes = 100;
    finished.downloadedBytes = 100;
    finished.outputFolder = folder;
    finished.files = {{0, "Show/E01.mkv", 100, 100, true}};

    s.watchInGlowreel(finished);
    ASSERT_TRUE(waitUntil([&] { return !h.toasts.isEmpty(); }));
    EXPECT_EQ(h.toasts.back().message, QStringLiteral("Playing \u201CE01.mkv\u201D in Glowreel."));
    const auto opened = h.platform->callsNamed("openWithApplication");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front().urls.front(), QUrl::fromLocalFile(folder + "/Show/E01.mkv"));
    EXPECT_EQ(opened.front().text, kPlayer.toString());
    EXPECT_FALSE(h.daemon->currentPID());

    // The player refusing: the error toast names its reason.
    h.platform->openWithError = QStringLiteral("it would not start");
    s.watchInGlowreel(finished);
    ASSERT_TRUE(waitUntil([&] { return h.toasts.back().isError; }));
    EXPECT_EQ(h.toasts.back().message, "Could not open Glowreel: it would not start");
}

TEST(AppStateHandoff, PausedOrDeselectedFilesAreResumedAndSelectedBeforeTheStream)
{
    if (!bundledEngineBuilt())
        GTEST_SKIP() << "the bundled engine is not built";
    ControllerHarness h{controllerTestSetup()};
    const EngineConfiguration config = h.baseConfig();
    h.storeConfig(config);
    AppState& s = h.start();
    ASSERT_TRUE(waitUntil([&] { return s.globalStats().isDaemonOnline; })) << s.daemonErrorMessage().value_or("");

    // A torrent with no data and no peers: it stays unfinished with its files listed.
    const QList<TorrentFileSpec> files{{"Show/E01.mkv", QByteArray(40000, 'a')}, {"Show/E01.srt", "subs"}};
    const QString torrent = h.temp.filePath("show.torrent");
    ASSERT_TRUE(writeBytes(torrent, makeTorrent("Show", files)));
    s.handleDroppedOrOpenedURLs({QUrl::fromLocalFile(torrent)});
    ASSERT_TRUE(waitUntil([&] { return h.sawToast("Transfer added."); }));
    auto show = [&] { return s.transfers().value(0); };
    ASSERT_TRUE(waitUntil([&] {
        h.snapshot();
        return show().files.size() == 2;
    }));

    // The player missing: the install prompt; the engine was asked for its port all the same.
    s.watchInGlowreel(show());
    ASSERT_TRUE(waitUntil([&] { return s.glowreelPromoEpisodeTitle().has_value(); }));
    EXPECT_EQ(*s.glowreelPromoEpisodeTitle(), "E01.mkv");
    h.platform->glowreelApp = kPlayer;

    // Paused: resumed first, the stream 0.2 s later.
    s.togglePauseResume(show());
    ASSERT_TRUE(waitUntil([&] {
        h.snapshot();
        return show().phase == TransferPhase::paused;
    }));
    h.toasts.clear();
    s.watchInGlowreel(show());
    ASSERT_TRUE(waitUntil([&] { return h.clock->pendingDurationMs("handoff") == 200; }));
    EXPECT_TRUE(h.platform->callsNamed("openWithApplication").isEmpty());
    h.clock->advance(200ms);
    ASSERT_TRUE(waitUntil([&] { return !h.toasts.isEmpty(); }));
    EXPECT_EQ(h.toasts.back().message, QStringLiteral("Streaming \u201CE01.mkv\u201D in Glowreel."));
    const QUrl stream = h.platform->callsNamed("openWithApplication").back().urls.front();
    EXPECT_EQ(stream.host(), "127.0.0.1");
    EXPECT_TRUE(stream.path().startsWith(QStringLiteral("/torrents/%1/stream/0/").arg(show().engineID)));
    ASSERT_TRUE(waitUntil([&] {
        h.snapshot();
        return show().phase != TransferPhase::paused;
    }));

    // The main file deselected: it and the subtitles are selected again, then the stream follows.
    s.toggleFileInclusion(show(), 0);
    ASSERT_TRUE(waitUntil([&] {
        h.snapshot();
        return !show().files.at(0).isIncluded;
    }));
    h.toasts.clear();
    s.watchInGlowreel(show());
    ASSERT_TRUE(waitUntil([&] { return h.clock->pendingDurationMs("handoff") == 200; }));
    h.clock->advance(200ms);
    ASSERT_TRUE(waitUntil([&] { return !h.toasts.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] {
        h.snapshot();
        return show().files.at(0).isIncluded && show().files.at(1).isIncluded;
    }));

    // Included and running: the stream opens at once, no wait.
    h.toasts.clear();
    const auto waits = h.clock->requestedDurationsMs("handoff").size();
    s.watchInGlowreel(show());
    ASSERT_TRUE(waitUntil([&] { return !h.toasts.isEmpty(); }));
    EXPECT_EQ(h.clock->requestedDurationsMs("handoff").size(), waits);
}

// Any web page can open a "fernwake:" link: its url may hand over a magnet link or an http(s) address,
// never make the application read a local file. Files opened with the application (a second start's
// paths and file: URLs, drops, the open dialog) are still read.
TEST(AppStateLinks, FernwakeLinksNeverReadLocalFiles)
{
    ControllerHarness h{controllerTestSetup()};
    AppState& s = h.start();
    const QString secret = h.temp.filePath("secret.torrent");
    ASSERT_TRUE(writeBytes(secret, makeTorrent("Secret", {{"secret.bin", QByteArray(1000, 's')}})));
    const QString refusal =
        QStringLiteral("Refused a fernwake: link: its url may only be a magnet link or an http or https address.");
    for (const QString& value : {QUrl::fromLocalFile(secret).toString(), "FILE://" + secret, "  file:" + secret, secret,
             QStringLiteral("secret.torrent"), QStringLiteral("ftp://127.0.0.1:1/x.torrent"),
             QStringLiteral("data:application/x-bittorrent;base64,ZGU=")}) {
        h.toasts.clear();
        QUrl link(QStringLiteral("fernwake://add"));
        link.setQuery("url=" + QString::fromLatin1(QUrl::toPercentEncoding(value)));
        s.handleIncomingURL(link);
        EXPECT_TRUE(s.pendingMagnets().isEmpty()) << value.toStdString();
        ASSERT_EQ(h.toasts.size(), 1) << value.toStdString();
        EXPECT_EQ(h.toasts.back().message, refusal);
        EXPECT_TRUE(h.toasts.back().isError);
    }

    // An https address is handed on (nothing answers it here).
    h.toasts.clear();
    QUrl remote(QStringLiteral("fernwake://add"));
    remote.setQuery("url=" + QString::fromLatin1(QUrl::toPercentEncoding("HTTPS://127.0.0.1:1/show.torrent")));
    s.handleIncomingURL(remote);
    ASSERT_EQ(s.pendingMagnets().size(), 1);
    EXPECT_EQ(s.pendingMagnets().front().rawInput, "HTTPS://127.0.0.1:1/show.torrent");
    ASSERT_TRUE(waitUntil([&] { return s.pendingMagnets().isEmpty(); }));
    EXPECT_FALSE(h.sawToast(refusal));

    // The same file opened with the application is added.
    h.toasts.clear();
    s.handleIncomingURL(QUrl::fromLocalFile(secret));
    ASSERT_TRUE(waitUntil([&] { return h.sawToast(QStringLiteral("Transfer added.")); }))
        << h.toastTexts().join(" | ").toStdString();
    ASSERT_EQ(s.transfers().size(), 1);
    EXPECT_EQ(s.transfers().front().rawName, "secret.bin");
}
