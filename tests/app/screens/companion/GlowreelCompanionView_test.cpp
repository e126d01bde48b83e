// The companion screen over the real controller and the real bundled engine on loopback: the header's
// Open or Get Free as the player is found, the empty card, and a seeding video transfer listed with
// Watch handing it to the player.

#include "fakes/EngineTestSupport.h"
#include "harness/ControllerHarness.h"

#include "kit/MetallicTextButton.h"
#include "screens/companion/GlowreelCompanionView.h"

#include "engine/GlowreelBridge.h"
#include "fakes/TorrentMaker.h"
#include "kit/KitMotion.h"
#include "kit/MetallicGlassGlarePill.h"
#include "kit/MetallicPageHeader.h"
#include "shell/MainWindowView.h"

#include <QDir>
#include <QTest>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

const QList<TorrentFileSpec> kPlayableShowFiles{
    {"Season 1/Show.S01E01.1080p.mkv", QByteArray(40000, 'a')},
    {"Season 1/Show.S01E02.1080p.mkv", QByteArray(30000, 'b')},
    {"notes.txt", QByteArray("hello")},
};

void click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

class CompanionViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { KitAnimations::setEnabled(false); }

    void SetUp() override
    {
        config = h.baseConfig();
        // The tests poll snapshots while a dropped file is still being added; an idle engine would be
        // put to sleep under it.
        config.sleepEngineWhenIdle = false;
        h.storeConfig(config);
    }

    // What the screen asked of the desktop, through the recording calls: players started, pages opened.
    QList<QUrl> launched() const
    {
        QList<QUrl> apps;
        for (const RecordingPlatformCalls::Call& call :
            h.platform->callsNamed(QStringLiteral("openWithApplicationDetached")))
            apps << QUrl(call.text);
        return apps;
    }
    QList<QUrl> opened() const
    {
        QList<QUrl> pages;
        for (const RecordingPlatformCalls::Call& call : h.platform->callsNamed(QStringLiteral("openURL")))
            pages << call.urls;
        return pages;
    }

    GlowreelCompanionView& show(AppState& s)
    {
        view = std::make_unique<GlowreelCompanionView>(s);
        view->resize(1000, 800);
        view->show();
        return *view;
    }

    ControllerHarness h;
    EngineConfiguration config;
    std::unique_ptr<GlowreelCompanionView> view;
};

} // namespace

TEST_F(CompanionViewTest, HeaderFollowsThePlayerBeingFound)
{
    AppState& s = h.start(ControllerHarness::Engine::missing);
    GlowreelCompanionView& v = show(s);

    ASSERT_NE(v.header()->statusPill(), nullptr);
    EXPECT_EQ(v.header()->statusPill()->text(), QStringLiteral("Free"));
    EXPECT_EQ(v.headerButton()->text(), QStringLiteral("Get Free"));
    EXPECT_EQ(v.headerButton()->symbol(), QStringLiteral("arrow.down.circle.fill"));
    EXPECT_EQ(v.headerButton()->toolTip(),
        QStringLiteral("Download Glowreel free from ") + GlowreelBridge::glowreelDownloadURL().host());
    click(v.headerButton());
    EXPECT_EQ(opened(), QList<QUrl>{GlowreelBridge::glowreelDownloadURL()});
    EXPECT_TRUE(launched().isEmpty());

    // The controller finds the player at its next poll; the same screen follows.
    const QUrl player = QUrl::fromLocalFile(h.temp.filePath(QStringLiteral("Glowreel.app")));
    h.platform->glowreelApp = player;
    h.snapshot();
    ASSERT_EQ(s.installedGlowreelURL(), player);
    EXPECT_EQ(v.header()->statusPill()->text(), QStringLiteral("Linked"));
    EXPECT_EQ(v.headerButton()->text(), QStringLiteral("Open"));
    EXPECT_EQ(v.headerButton()->symbol(), QStringLiteral("play.fill"));
    EXPECT_EQ(v.headerButton()->toolTip(), QStringLiteral("Launch Glowreel"));
    click(v.headerButton());
    EXPECT_EQ(launched(), QList<QUrl>{player});
    EXPECT_EQ(opened().size(), 1);
}

TEST_F(CompanionViewTest, NothingPlayableShowsTheEmptyCardWhoseButtonOpensTransfers)
{
    AppState& s = h.start(ControllerHarness::Engine::missing);
    s.setSelectedSection(AppSection::glowreel);
    MainWindowView window(s, ScreenSet().add(AppSection::glowreel, makeScreen<GlowreelCompanionView>));
    window.resize(1240, 790);
    window.show();
    auto* v = qobject_cast<GlowreelCompanionView*>(window.detailScreen());
    ASSERT_NE(v, nullptr) << "the companion section has no screen";
    EXPECT_EQ(v->headingText(), QStringLiteral("PLAYABLE TRANSFERS (0)"));
    EXPECT_TRUE(v->emptyCard()->isVisible());
    EXPECT_TRUE(v->rows().isEmpty());
    ASSERT_EQ(v->featureCards().size(), 3);

    click(v->transfersButton());
    EXPECT_EQ(s.selectedSection(), AppSection::transfers);
}

TEST_F(CompanionViewTest, APlayableTransferIsListedAndWatchHandsItToThePlayer)
{
    if (!bundledEngineBuilt())
        GTEST_SKIP() << "the bundled engine is not built";
    const QUrl player = QUrl::fromLocalFile(h.temp.filePath(QStringLiteral("Glowreel.app")));
    h.platform->glowreelApp = player;
    AppState& s = h.start();
    GlowreelCompanionView& v = show(s);
    EXPECT_TRUE(v.emptyCard()->isVisible());

    // A finished show: its data is already in the download folder, so it checks and seeds.
    writeTorrentData(
        torrentFolder(config.defaultDownloadFolder, "Show.S01.1080p", kPlayableShowFiles), kPlayableShowFiles);
    const QString torrent = h.temp.filePath(QStringLiteral("Show.S01.1080p.torrent"));
    ASSERT_TRUE(writeBytes(torrent, makeTorrent(QStringLiteral("Show.S01.1080p"), kPlayableShowFiles)));
    s.handleDroppedOrOpenedURLs({QUrl::fromLocalFile(torrent)});
    ASSERT_TRUE(waitUntil(
        [&] {
            h.snapshot();
            return !v.rows().isEmpty() && v.rows().first()->transfer().isFinished();
        },
        std::chrono::seconds(60)))
        << v.headingText() << "; toasts: " << h.toastTexts().join(" | ")
        << "; engine: " << s.daemonErrorMessage().value_or(QStringLiteral("fine"));

    EXPECT_EQ(v.headingText(), QStringLiteral("PLAYABLE TRANSFERS (1)"));
    EXPECT_FALSE(v.emptyCard()->isVisible());
    CompanionTransferRow* row = v.rows().first();
    EXPECT_EQ(row->titleText(), row->transfer().parsedRelease.displayTitle);
    EXPECT_EQ(row->detailText(), QStringLiteral("100% · 2 episode(s)"));

    // Later polls keep the row's widget.
    h.snapshot();
    ASSERT_EQ(v.rows().size(), 1);
    EXPECT_EQ(v.rows().first(), row);

    // Watch with no file: the controller picks the primary file, complete on disk, and opens it.
    click(row->watchButton());
    ASSERT_TRUE(waitUntil([&] { return !h.platform->callsNamed(QStringLiteral("openWithApplication")).isEmpty(); }));
    const auto calls = h.platform->callsNamed(QStringLiteral("openWithApplication"));
    ASSERT_EQ(calls.size(), 1);
    ASSERT_EQ(calls.first().urls.size(), 1);
    const std::optional<TransferFileItem> primary = row->transfer().primaryPlayableFile();
    ASSERT_TRUE(primary.has_value());
    EXPECT_EQ(primary->fileName(), QStringLiteral("Show.S01E01.1080p.mkv"));
    EXPECT_EQ(calls.first().urls.at(0), row->transfer().localFileURL(*primary));
    EXPECT_EQ(calls.first().text, player.toString());
    EXPECT_TRUE(waitUntil([&] { return !h.toasts.isEmpty() && h.toasts.back().message.startsWith("Playing “"); }))
        << h.toastTexts().join('\n');

    // The player has gone meanwhile: Watch brings up the install prompt naming the episode instead.
    h.platform->glowreelApp.reset();
    click(row->watchButton());
    ASSERT_TRUE(waitUntil([&] { return s.glowreelPromoEpisodeTitle().has_value(); }));
    EXPECT_FALSE(s.glowreelPromoEpisodeTitle()->isEmpty());
    EXPECT_EQ(h.platform->callsNamed(QStringLiteral("openWithApplication")).size(), 1);
    EXPECT_EQ(v.headerButton()->text(), QStringLiteral("Get Free"));
}
