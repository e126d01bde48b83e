// The RSS screen in each state worth looking at: every tab, the builder with an error line and with a
// match-test result, live results (running and answered), the airing rail, the shelf with 12 cards,
// the rules list with the keyword editor open, and the feed preview over its scrim.

#include "screens/rss/RSSAutomationView.h"
#include "screens/rss/RSSSectionWidgets.h"
#include "screens/rss/RSSWidgets.h"

#include "state/AppState.h"

#include "fakes/LocalHttpServer.h"
#include "harness/ControllerHarness.h"
#include "harness/Wait.h"
#include "model/ReleaseMetadataParser.h"

#include "kit/KitTextField.h"
#include "kit/MetallicFilterChip.h"
#include "kit/MetallicTheme.h"
#include "scene-shots/KitScenes.h"
#include "shell/Overlays.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace fernwake::rssScenes {

namespace {

// Comes to 1020 by 790. makeScene gives every canvas this size, including the one for
// rss-long-rule-name, which is registered at 820 by 600.
const QSize kWindow(1240 - 220, 790);

// SHA-1 yields 20 bytes, so the result is 40 hex digits, the length a btih magnet link takes. The
// same key gives the same digits on each run, which keeps the sample links stable, and equal
// titles share one link.
QString hashOf(const QString& key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Builds the feed text by hand, highest episode first; a count of zero gives a channel without
// items. The show name must hold no percent-and-digit marker, since the chained arg calls would
// fill it in.
QByteArray episodeFeed(const QString& show, int count)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Feed</title>";
    const QStringList looks{QStringLiteral("1080p WEB-DL HEVC x265 [Multi-Sub]"), QStringLiteral("720p WEB H.264"),
        QStringLiteral("1080p BluRay x264"), QStringLiteral("2160p WEB-DL HEVC HDR")};
    for (int i = count; i >= 1; --i) {
        // The look is chosen by remainder of four: episode 20 gives index 0, the 1080p HEVC
        // multi-sub release, and episode 19 gives index 3, the 2160p one. Twenty episodes
        // therefore hold five of each look. Episode numbers are padded to two digits, so 7 becomes
        // E07.
        const QString title = QStringLiteral("[SubsGroup] %1 - S01E%2 %3")
                                  .arg(show)
                                  .arg(i, 2, 10, QLatin1Char('0'))
                                  .arg(looks[i % looks.size()]);
        // The ampersand is written as an entity because this string goes into the XML attribute
        // below without further escaping; a reader of the feed gets a plain ampersand back. Both
        // values go into one arg call, so nothing inside the title can be taken for a marker.
        const QString url =
            QStringLiteral("magnet:?xt=urn:btih:%1&amp;dn=%2").arg(hashOf(title), QString(title).replace(' ', '+'));
        // The guid is the title in hex, which needs no escaping and differs whenever the title
        // does. Sizes rise by 7 MiB an episode: episode 1 has 1407340032 bytes and episode 20 has
        // 1546800640.
        xml += "<item><title>" + title.toHtmlEscaped().toUtf8() + "</title><guid>" + title.toUtf8().toHex()
            + "</guid><enclosure url=\"" + url.toUtf8() + "\" length=\""
            + QByteArray::number(1400000000LL + i * 7340032LL) + "\" type=\"application/x-bittorrent\"/></item>";
    }
    return xml + "</channel></rss>";
}

// Keeps the controller, its server and folders as long as the scene's widget; the controller goes first.
struct Holder {
    // Members are destroyed in reverse order of declaration, so keeping the server above the
    // harness is what lets it outlive the controller that was given its addresses.
    fernwake::testing::LocalHttpServer server;
    fernwake::testing::ControllerHarness harness;
};

// The window's canvas behind a screen, as the main window paints it.
class Canvas : public QWidget {
public:
    Canvas() = default;

protected:
    // The brush is made from the current rectangle on each paint, so the gradient spans the whole
    // canvas after a resize.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), MetallicTheme::canvasGradient().brush(QRectF(rect())));
    }
};

// Each call draws a new id, so two rules with equal text are still distinct and ids differ from
// run to run. The exclude keywords are the same for all sample rules.
RSSSubscriptionRule rule(const QString& name, const QString& url, const QString& include, RSSResolutionFilter quality,
    bool hevc, bool enabled = true)
{
    RSSSubscriptionRule r;
    r.id = QUuid::createUuid();
    r.name = name;
    r.feedURL = url;
    r.includeKeywords = include;
    r.excludeKeywords = QStringLiteral("480p CAM");
    r.resolutionFilter = quality;
    r.requireHEVC = hevc;
    r.isEnabled = enabled;
    return r;
}

// One rule has a match count, one is plain and accepts any resolution, and one is switched off
// with an error. The order matters: rss-rules-editor and rss-long-rule-name take the rule at index
// 0 and mean the Frieren one.
QList<RSSSubscriptionRule> sampleRules(const QString& origin)
{
    RSSSubscriptionRule frieren = rule(QStringLiteral("Frieren"), origin + QStringLiteral("/feed?q={query}"),
        QStringLiteral("Frieren"), RSSResolutionFilter::p1080, true);
    frieren.lastMatchedCount = 3;
    RSSSubscriptionRule debian = rule(QStringLiteral("Debian ISO"), QStringLiteral("https://www.debian.org/rss.xml"),
        QString(), RSSResolutionFilter::any, false);
    RSSSubscriptionRule harbour = rule(QStringLiteral("The Quiet Harbour"), origin + QStringLiteral("/harbour"),
        QStringLiteral("Harbour"), RSSResolutionFilter::p2160, true, false);
    harbour.lastError = QStringLiteral("Feed returned HTTP 503.");
    return {frieren, debian, harbour};
}

// Records run from count down to 1, and the show is picked by remainder of three, so record 20
// gets index 2, Dungeon Meshi. Rule ids are freshly drawn and match none of the rules in
// sampleRules.
QList<RSSMatchedEpisodeRecord> sampleHistory(int count)
{
    QList<RSSMatchedEpisodeRecord> out;
    const QStringList shows{QStringLiteral("Frieren Beyond Journeys End"), QStringLiteral("Orbital Drift"),
        QStringLiteral("Dungeon Meshi")};
    for (int i = count; i >= 1; --i) {
        RSSMatchedEpisodeRecord r;
        r.id = QUuid::createUuid();
        r.ruleID = QUuid::createUuid();
        const QString& show = shows[i % shows.size()];
        // Takes the first word of the show, so the Frieren records carry the same name as the
        // Frieren sample rule.
        r.ruleName = show.section(QLatin1Char(' '), 0, 0);
        r.title = QStringLiteral("[Group] %1 - S01E%2 [1080p HEVC]").arg(show).arg(i, 2, 10, QLatin1Char('0'));
        // Every fifth record gets a title without group or episode number. This has to come before
        // the parse and the hash below, as both read the title. With 20 records, 20 and 5 both
        // become "Dungeon Meshi Special 1080p" and so share a download link while keeping separate
        // ids.
        if (i % 5 == 0)
            r.title = QStringLiteral("%1 Special 1080p").arg(show);
        r.parsedRelease = ReleaseMetadataParser::parse(r.title);
        r.downloadURL = QStringLiteral("magnet:?xt=urn:btih:%1").arg(hashOf(r.title));
        r.matchedAt = QDateTime::currentDateTimeUtc();
        out.append(r);
    }
    return out;
}

// Holds plain pointers and owns nothing, so it can be copied and dropped freely. The canvas keeps
// the view and the holder alive, and the pointers are good only while the canvas exists.
struct Scene {
    Canvas* canvas;
    RSSAutomationView* view;
    Holder* holder;
    AppState& state() const { return *holder->harness.state; }
    // Delivers queued events first, so that the refresh works on the current state, then runs
    // further passes for the events and layout changes the refresh causes. The passes are few and
    // fixed: they don't wait for a network reply or a timer, so scenes that depend on one call
    // waitUntil before settling.
    void settle() const
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        view->refreshNow();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void scrollTo(RSSSection section) const
    {
        // Positions are read only after the layout has settled; earlier, the section could still
        // report an old place.
        settle();
        QWidget* widget = view->section(section);
        QScrollArea* area = view->scrollArea();
        // The section's top is measured in the coordinates of the scrolled content, less 20 pixels
        // to leave a gap above it: a section at 600 scrolls to 580. The scroll bar clamps the
        // value, so a section near the top gives 0 and one near the end stops at the maximum. The
        // section must lie inside the area's widget for mapTo to work.
        area->verticalScrollBar()->setValue(widget->mapTo(area->widget(), QPoint(0, 0)).y() - 20);
        settle();
    }
};

// Each call builds its own server, state and view, so scenes can't affect one another. The steps
// depend on their order: routes, server, harness settings, controller, sample data, and last the
// view.
Scene makeScene(bool withRules = true, bool withHistory = true)
{
    auto* holder = new Holder;
    holder->server.serve("/feed", episodeFeed(QStringLiteral("Frieren Beyond Journeys End"), 20));
    holder->server.serve("/big", episodeFeed(QStringLiteral("Orbital Drift"), 40));
    QFile anilist(QStringLiteral(FERNWAKE_RSS_FIXTURES_DIR "/anilist-reply.json"));
    anilist.open(QIODevice::ReadOnly);
    holder->server.serve("/", anilist.readAll(), 200, "application/json");
    // The addresses used from here on are asked for only after the server has started.
    holder->server.start();

    // The shared harness without an engine, no interfaces, and the feed service's look-ups served here.
    fernwake::testing::ControllerHarness& harness = holder->harness;
    harness.interfaces.clear();
    harness.animeFeedTemplate = holder->server.url(QStringLiteral("/feed?q={query}"));
    EngineConfiguration config;
    config.defaultDownloadFolder = QStringLiteral("/home/user/Downloads");
    harness.storeConfig(config);
    // Set before the harness starts, so the service built here is the one the controller gets. The
    // lambda captures the holder pointer, and the holder also owns the harness that stores the
    // lambda.
    harness.customize = [holder](AppStateServices& s) {
        RSSEndpointSettings endpoints;
        endpoints.archiveSearchFeedTemplate = holder->server.url(QStringLiteral("/archive?q={query}"));
        endpoints.aniListGraphQLHost = holder->server.origin();
        endpoints.podcastDirectoryHost = holder->server.origin();
        s.rssService = std::make_unique<RSSAutomationService>(nullptr, endpoints);
    };
    AppState& state = harness.start(fernwake::testing::ControllerHarness::Engine::missing);
    // The sample data goes in before the view is built, so the view finds it at construction.
    if (withRules)
        state.setRSSRules(sampleRules(holder->server.origin()));
    if (withHistory)
        state.setRSSMatchedHistory(sampleHistory(20));

    auto* canvas = new Canvas;
    auto* layout = new QVBoxLayout(canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new RSSAutomationView(state);
    // The layout makes the view a child of the canvas, so deleting the canvas deletes the view
    // too.
    layout->addWidget(view);
    // Ties the holder to the canvas. A widget deletes its children in its own destructor, before
    // destroyed is emitted, so the view is gone by the time the state it refers to is deleted.
    QObject::connect(canvas, &QObject::destroyed, [holder] { delete holder; });
    // The canvas still gets its show event, layout and painting, but no window appears on the
    // screen. The attribute has to be set before show.
    canvas->setAttribute(Qt::WA_DontShowOnScreen);
    canvas->resize(kWindow);
    canvas->show();
    Scene scene{canvas, view, holder};
    // The picks arrive some time after the start, so the scene waits up to 15 seconds for them
    // before it settles; otherwise the picture would depend on timing.
    fernwake::testing::waitUntil([&] { return !state.airingAnimePicks().isEmpty(); }, std::chrono::seconds(15));
    scene.settle();
    return scene;
}

// Finds the chip by object name, so the id must match the name exactly. An unknown id clicks
// nothing and leaves the current tab in place.
void pickTab(const Scene& scene, const QString& id)
{
    if (auto* chip = scene.view->findChild<MetallicFilterChip*>(id))
        chip->click();
    scene.settle();
}

// The title fills both of the first two arguments and also seeds the hash in the link. With direct
// set, the link is an https address ending in .mp4; otherwise it is a magnet link.
RSSFeedCandidate candidate(const QString& title, qint64 size, bool direct = false)
{
    return RSSFeedCandidate(title, title,
        direct ? QStringLiteral("https://archive.example/%1.mp4").arg(hashOf(title))
               : QStringLiteral("magnet:?xt=urn:btih:%1").arg(hashOf(title)),
        std::nullopt, std::nullopt, size, QStringLiteral("Live"), direct);
}

// A fixed answer, so rss-live-results needs no search to run. The query repeats the text that
// scene puts in the search field, and the last release is the one direct link among the four.
RSSDynamicSearchResults sampleResults()
{
    RSSDynamicSearchResults r;
    r.query = QStringLiteral("frieren");
    r.animeMatches = {SeasonalAnimeQuickPick(QStringLiteral("a1"), QStringLiteral("Frieren: Beyond Journey's End"),
                          QStringLiteral("2023 · 28 eps")),
        SeasonalAnimeQuickPick(QStringLiteral("a2"), QStringLiteral("Frieren Season 2"), QStringLiteral("2026"))};
    r.torrentReleases = {
        candidate(QStringLiteral("[SubsPlease] Sousou no Frieren - 28 (1080p) [HEVC] [Multi-Sub]"), 1468006400),
        candidate(QStringLiteral("Frieren.S01E27.2160p.WEB-DL.DDP5.1.HEVC-GRP"), 4187593113),
        candidate(QStringLiteral("Frieren Beyond Journeys End S01E26 720p WEB x264"), 734003200),
        candidate(QStringLiteral("Frieren Opening Theme 1080p"), 52428800, true),
    };
    DiscoveredRSSFeed podcast{QStringLiteral("f1"), QStringLiteral("Frieren Fan Cast"),
        QStringLiteral("https://podcasts.example/frieren.xml"), QStringLiteral("Podcast"),
        QStringLiteral("Weekly episode talk and theory"), QStringLiteral("PODCAST")};
    DiscoveredRSSFeed archive{QStringLiteral("f2"), QStringLiteral("Archive: frieren"),
        QStringLiteral("https://archive.org/services/collection-rss.php?query=frieren"), QStringLiteral("Archive"),
        QStringLiteral("Public domain collection search"), QStringLiteral("ARCHIVE RSS")};
    r.discoveredFeeds = {podcast, archive};
    return r;
}

// Only the canvas is returned; the rest of the scene stays alive through it and goes when the
// canvas is deleted.
QWidget* tabScene(const QString& tab)
{
    Scene scene = makeScene();
    pickTab(scene, tab);
    return scene.canvas;
}

} // namespace

// Nothing is built here: each entry stores a name, a size and a function that makes its scene when
// called. Names have to stay distinct to tell the pictures apart.
void registerScenes()
{
    KitScenes::add({QStringLiteral("rss-tab-all"), kWindow, [] { return tabScene(QStringLiteral("all")); }});
    KitScenes::add({QStringLiteral("rss-tab-rules"), kWindow, [] { return tabScene(QStringLiteral("my-rules")); }});
    KitScenes::add(
        {QStringLiteral("rss-tab-anime"), kWindow, [] { return tabScene(QStringLiteral("cat-Anime & Cinema")); }});
    KitScenes::add(
        {QStringLiteral("rss-tab-linux"), kWindow, [] { return tabScene(QStringLiteral("cat-Linux & OS")); }});
    KitScenes::add(
        {QStringLiteral("rss-tab-references"), kWindow, [] { return tabScene(QStringLiteral("references")); }});
    KitScenes::add({QStringLiteral("rss-empty"), kWindow, [] {
                        Scene scene = makeScene(false, false);
                        pickTab(scene, QStringLiteral("my-rules"));
                        return static_cast<QWidget*>(scene.canvas);
                    }});
    KitScenes::add(
        {QStringLiteral("rss-builder-error"), kWindow, [] {
             Scene scene = makeScene();
             scene.view->toggleRuleBuilder();
             scene.settle();
             scene.view->ruleURLField()->lineEdit()->setText(QStringLiteral("ftp://mirror.example/feed.xml"));
             // QLineEdit sends textEdited only for typing, not for setText, so it is emitted by
             // hand to make the view take the address as if typed. This must precede submitRule.
             emit scene.view->ruleURLField()->lineEdit()->textEdited(scene.view->ruleURLField()->lineEdit()->text());
             scene.view->submitRule();
             scene.settle();
             return static_cast<QWidget*>(scene.canvas);
         }});
    KitScenes::add({QStringLiteral("rss-builder-match-test"), kWindow, [] {
                        Scene scene = makeScene();
                        const SeasonalAnimeQuickPick pick(QStringLiteral("p"),
                            QStringLiteral("Frieren Beyond Journeys End"), QStringLiteral("sub"),
                            QStringLiteral("Frieren"));
                        scene.view->prefillBuilderForAnime(pick);
                        scene.settle();
                        bool done = false;
                        // Connected before the test starts, so a test that finishes at once is not
                        // missed by the wait below.
                        QObject::connect(scene.view, &RSSAutomationView::draftTestFinished, [&done] { done = true; });
                        scene.view->runDraftMatchTest();
                        fernwake::testing::waitUntil([&] { return done; }, std::chrono::seconds(15));
                        scene.settle();
                        return static_cast<QWidget*>(scene.canvas);
                    }});
    KitScenes::add({QStringLiteral("rss-live-searching"), kWindow, [] {
                        Scene scene = makeScene();
                        scene.view->searchEdit()->setText(QStringLiteral("frieren"));
                        // The flag is set directly, so the picture doesn't depend on catching a
                        // search midway.
                        scene.state().setIsSearchingDynamicRSS(true);
                        scene.settle();
                        return static_cast<QWidget*>(scene.canvas);
                    }});
    KitScenes::add({QStringLiteral("rss-live-results"), kWindow, [] {
                        Scene scene = makeScene();
                        scene.view->searchEdit()->setText(QStringLiteral("frieren"));
                        scene.state().setDynamicSearchResults(sampleResults());
                        scene.settle();
                        return static_cast<QWidget*>(scene.canvas);
                    }});
    KitScenes::add({QStringLiteral("rss-airing-rail-and-shelf"), kWindow, [] {
                        Scene scene = makeScene();
                        scene.scrollTo(RSSSection::recentlyGrabbed);
                        return static_cast<QWidget*>(scene.canvas);
                    }});
    KitScenes::add({QStringLiteral("rss-rules-editor"), kWindow, [] {
                        Scene scene = makeScene();
                        pickTab(scene, QStringLiteral("my-rules"));
                        scene.view->toggleKeywordEditor(scene.state().rssRules().at(0));
                        scene.settle();
                        return static_cast<QWidget*>(scene.canvas);
                    }});
    KitScenes::add({QStringLiteral("rss-long-rule-name"), QSize(820, 600), [] {
                        Scene scene = makeScene();
                        pickTab(scene, QStringLiteral("my-rules"));
                        // This is a copy of the list; the edits below reach the controller only
                        // through setRSSRules. It relies on makeScene having put in the sample
                        // rules, as index 0 must exist.
                        QList<RSSSubscriptionRule> rules = scene.state().rssRules();
                        rules[0].name = QStringLiteral(
                            "Frieren Beyond Journeys End Season 2 1080p Multi-Sub HEVC Weekly Release Group Batch");
                        rules[0].lastError = QStringLiteral(
                            "Feed returned HTTP 503 from https://feeds.example.org/very/long/path/to/the/feed.xml");
                        scene.state().setRSSRules(rules);
                        // Puts the same long name into the builder, so the one picture tests it
                        // both there and in the rules list.
                        scene.view->prefillBuilderForDynamicQuery(rules[0].name);
                        scene.settle();
                        return static_cast<QWidget*>(scene.canvas);
                    }});
    KitScenes::add({QStringLiteral("rss-directory"), kWindow, [] {
                        Scene scene = makeScene();
                        scene.scrollTo(RSSSection::directory);
                        return static_cast<QWidget*>(scene.canvas);
                    }});
    KitScenes::add({QStringLiteral("rss-preview"), kWindow, [] {
                        Scene scene = makeScene();
                        AppState& state = scene.state();
                        scene.view->previewFeed(QStringLiteral("Orbital Drift"),
                            scene.holder->server.url(QStringLiteral("/big")), QString());
                        // Both conditions are needed: the loading flag could also be down before
                        // loading begins, and items alone don't show that it has ended.
                        fernwake::testing::waitUntil(
                            [&] { return !state.isLoadingFeedPreview() && !state.previewedFeedItems().isEmpty(); },
                            std::chrono::seconds(15));
                        scene.settle();
                        // The layer fades in; the picture is taken once it stands.
                        fernwake::testing::waitUntil(
                            [&] {
                                // The overlay may not exist yet, hence the null check. The limit
                                // must stay below the opacity at which the fade ends, or the wait
                                // would use up its 15 seconds.
                                auto* overlay = static_cast<ModalOverlay*>(scene.view->previewOverlay());
                                return overlay && overlay->scrimOpacity() > 0.619;
                            },
                            std::chrono::seconds(15));
                        scene.settle();
                        return static_cast<QWidget*>(scene.canvas);
                    }});
}

} // namespace fernwake::rssScenes
