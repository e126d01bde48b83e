// The RSS screen over a real controller (no engine): built and first painted with 200 rules and 60
// history records, one character typed into the filter field (re-filter and repaint), a live search
// answer of 4 sources of 100 results each shown and painted, and the frames of the rule builder's and
// the keyword editor's transitions. Everything runs at ratio 2 unless QT_SCALE_FACTOR says otherwise.

#include "screens/rss/RSSAutomationView.h"
#include "screens/rss/RSSRevealSlot.h"
#include "screens/rss/RSSSectionWidgets.h"

#include "harness/RSSScreenHarness.h"

#include "model/ReleaseMetadataParser.h"

#include "kit/KitFonts.h"
#include "kit/KitMotion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <algorithm>
#include <map>
#include <vector>

#include <benchmark/benchmark.h>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

QList<RSSSubscriptionRule> manyRules(int count)
{
    QList<RSSSubscriptionRule> rules;
    for (int i = 0; i < count; ++i) {
        RSSSubscriptionRule r;
        r.id = QUuid::createUuid();
        r.name =
            QStringLiteral("Show %1 %2").arg(i).arg(i % 3 == 0 ? QStringLiteral("Frieren") : QStringLiteral("Drift"));
        r.feedURL = QStringLiteral("https://feeds%1.example/rss?q={query}").arg(i);
        r.includeKeywords = QStringLiteral("show%1").arg(i);
        r.excludeKeywords = QStringLiteral("480p CAM");
        r.resolutionFilter = RSSResolutionFilter::p1080;
        r.requireHEVC = i % 2 == 0;
        r.lastMatchedCount = i % 5;
        rules.append(r);
    }
    return rules;
}

QList<RSSMatchedEpisodeRecord> history(int count)
{
    QList<RSSMatchedEpisodeRecord> out;
    for (int i = 0; i < count; ++i) {
        RSSMatchedEpisodeRecord r;
        r.id = QUuid::createUuid();
        r.ruleID = QUuid::createUuid();
        r.ruleName = QStringLiteral("Show");
        r.title = QStringLiteral("Show S01E%1 1080p HEVC").arg(i + 1, 2, 10, QLatin1Char('0'));
        r.parsedRelease = ReleaseMetadataParser::parse(r.title);
        r.downloadURL = QStringLiteral("magnet:?xt=urn:btih:%1").arg(hashOf(r.title));
        r.matchedAt = QDateTime::currentDateTimeUtc();
        out.append(r);
    }
    return out;
}

struct Fixture {
    Fixture()
    {
        state = &h.start(RSSScreenHarness::Engine::missing);
        state->setRSSRules(manyRules(200));
        state->setRSSMatchedHistory(history(60));
        // The airing lookup answers (empty) before measuring, so it does not land inside a run.
        waitUntil([&] { return h.server.requests().size() > 0; }, std::chrono::seconds(5));
        QCoreApplication::processEvents();
    }
    RSSScreenHarness h;
    AppState* state = nullptr;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_BuildAndFirstPaint(benchmark::State& st)
{
    Fixture& f = fixture();
    for (auto _ : st) {
        QWidget window;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(1020, 790);
        auto* view = new RSSAutomationView(*f.state, &window);
        view->setGeometry(0, 0, 1020, 790);
        window.show();
        view->refreshNow();
        QPixmap picture = window.grab();
        benchmark::DoNotOptimize(picture);
        st.PauseTiming();
        window.hide();
        st.ResumeTiming();
    }
}

void BM_FilterOneCharacter(benchmark::State& st)
{
    Fixture& f = fixture();
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(1020, 790);
    auto* view = new RSSAutomationView(*f.state, &window);
    view->setGeometry(0, 0, 1020, 790);
    window.show();
    view->refreshNow();
    (void)window.grab();
    bool longer = false;
    for (auto _ : st) {
        // Alternates between "fr" and "fri": every keystroke changes what the rules list shows.
        longer = !longer;
        view->searchEdit()->setText(longer ? QStringLiteral("fri") : QStringLiteral("fr"));
        view->refreshNow();
        QPixmap picture = window.grab();
        benchmark::DoNotOptimize(picture);
    }
}

void BM_LiveResultsShown(benchmark::State& st)
{
    Fixture& f = fixture();
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(1020, 790);
    auto* view = new RSSAutomationView(*f.state, &window);
    view->setGeometry(0, 0, 1020, 790);
    window.show();
    view->searchEdit()->setText(QStringLiteral("frieren"));
    view->refreshNow();
    RSSDynamicSearchResults results;
    results.query = QStringLiteral("frieren");
    for (int source = 0; source < 4; ++source) {
        for (int i = 0; i < 100; ++i) {
            const QString title = QStringLiteral("[Group%1] Frieren - %2 (1080p) [HEVC]").arg(source).arg(i);
            results.torrentReleases.append(
                RSSFeedCandidate(title, title, QStringLiteral("magnet:?xt=urn:btih:%1").arg(hashOf(title)),
                    std::nullopt, std::nullopt, 1400000000LL, QStringLiteral("Live"), false));
        }
    }
    for (int i = 0; i < 8; ++i)
        results.animeMatches.append(
            SeasonalAnimeQuickPick(QString::number(i), QStringLiteral("Frieren %1").arg(i), {}));
    for (int i = 0; i < 8; ++i)
        results.discoveredFeeds.append(DiscoveredRSSFeed{QString::number(i), QStringLiteral("Feed %1").arg(i),
            QStringLiteral("https://f%1.example/rss").arg(i), QStringLiteral("Podcast"), QStringLiteral("detail"),
            QStringLiteral("PODCAST")});
    for (auto _ : st) {
        st.PauseTiming();
        f.state->setDynamicSearchResults(std::nullopt);
        f.state->setIsSearchingDynamicRSS(true);
        view->refreshNow();
        (void)window.grab();
        st.ResumeTiming();
        // What the controller does when the last source replies.
        f.state->setIsSearchingDynamicRSS(false);
        f.state->setDynamicSearchResults(results);
        view->refreshNow();
        QPixmap picture = window.grab();
        benchmark::DoNotOptimize(picture);
    }
    f.state->setDynamicSearchResults(std::nullopt);
}

// Counts paint events: a turn in which Qt painted nothing is no frame.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The frames of the builder's and a keyword editor's transitions, at the window's own repaint path:
// a frame is one turn of the event loop (the animation's step and the layout it moves), painted by the
// turn itself or else by a repaint of the whole window into its backing store. start_*_ms is the press
// itself (the state change, the layout and the picture the transition is drawn from). The builder opens
// and closes, then a rule card's editor opens, a second card's opens as the first closes, and it closes.
void BM_PanelTransitionFrames(benchmark::State& st)
{
    Fixture& f = fixture();
    KitAnimations::setEnabled(true);
    QWidget window;
    window.resize(1020, 790);
    auto* view = new RSSAutomationView(*f.state, &window);
    view->setGeometry(0, 0, 1020, 790);
    PaintCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    window.show();
    view->refreshNow();
    QCoreApplication::processEvents();
    window.repaint();
    const auto running = [&] {
        if (view->builderSlot()->isTransitionRunning())
            return true;
        for (RSSRuleCard* card : view->ruleCards()) {
            if (card->editorSlot() && card->editorSlot()->isTransitionRunning())
                return true;
        }
        return false;
    };
    std::vector<double> frames;
    std::map<std::string, double> slowest;
    const auto run = [&](const std::string& kind, const std::function<void()>& press) {
        QElapsedTimer timer;
        timer.start();
        press();
        view->refreshNow();
        slowest["start_" + kind + "_ms"] =
            std::max(slowest["start_" + kind + "_ms"], static_cast<double>(timer.nsecsElapsed()) / 1e6);
        QElapsedTimer limit;
        limit.start();
        while (running() && limit.elapsed() < 2000) {
            const int before = counter.paints;
            timer.restart();
            QCoreApplication::processEvents();
            if (counter.paints == before)
                window.repaint();
            const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            if (counter.paints == before)
                continue;
            frames.push_back(ms);
            slowest[kind + "_ms"] = std::max(slowest[kind + "_ms"], ms);
        }
    };
    const RSSSubscriptionRule first = f.state->rssRules().at(0);
    const RSSSubscriptionRule second = f.state->rssRules().at(1);
    for (auto _ : st) {
        run("builder_open", [&] { view->toggleRuleBuilder(); });
        run("builder_close", [&] { view->toggleRuleBuilder(); });
        run("editor_open", [&] { view->toggleKeywordEditor(first); });
        run("editor_switch", [&] { view->toggleKeywordEditor(second); });
        run("editor_close", [&] { view->toggleKeywordEditor(second); });
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
    std::sort(frames.begin(), frames.end());
    for (const auto& [kind, value] : slowest)
        st.counters[kind] = value;
    st.counters["frames"] = static_cast<double>(frames.size());
    st.counters["p95_frame_ms"] = frames.empty() ? 0 : frames[frames.size() * 95 / 100];
    st.counters["slowest_frame_ms"] = frames.empty() ? 0 : frames.back();
    st.counters["ratio"] = window.devicePixelRatioF();
}

} // namespace

BENCHMARK(BM_BuildAndFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterOneCharacter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveResultsShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelTransitionFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window at ratio 2, as on a high-density screen.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    KitFonts::loadBundledFonts(QStringLiteral(FERNWAKE_APP_FONTS_DIR));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
