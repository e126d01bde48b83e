// The main window's drawing cost: a full repaint at 1240x790 and ratio 2, and recorded runs of the
// sidebar's width animation and the overlay transitions, each frame timed from event handling to the
// finished picture (the slowest frame is the figure that must stay under 16 ms).
#include "fakes/SeededSession.h"
#include "harness/ShellHarness.h"

#include "shell/DarkPalette.h"
#include "shell/MainWindowView.h"
#include "shell/SidebarView.h"

#include "kit/KitFonts.h"
#include "kit/KitMotion.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

struct Fixture {
    ShellHarness harness;
    std::unique_ptr<SeededEngine> engine;
    AppState* state = nullptr;
    std::unique_ptr<MainWindowView> view;

    bool start()
    {
        engine = std::make_unique<SeededEngine>(
            lifelikeTorrents(), lifelikeTotals(), harness.temp.filePath(QStringLiteral("downloads")));
        harness.engineBinary = engine->binaryPath();
        EngineConfiguration config = harness.localConfig();
        config.bindNetworkInterface.clear();
        harness.storeConfig(config);
        state = &harness.start(ShellHarness::Engine::real);
        if (!waitUntil([&] { return state->transfers().size() == 6; }, std::chrono::seconds(30))) {
            return false;
        }
        view = std::make_unique<MainWindowView>(*state);
        view->resize(1240, 790);
        QCoreApplication::instance()->installEventFilter(&paintCounter);
        view->show();
        QCoreApplication::processEvents();
        // The first paint, then the idle moment after it in which the window warms its caches, as an
        // application that has just opened.
        renderFrame();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) {
            QCoreApplication::processEvents();
        }
        return true;
    }

    // Counts the paint events of the window and its widgets: Qt holds back a repaint that comes
    // sooner than a screen refresh after the last one, and a turn that painted nothing is no frame.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                ++paints;
            }
            return false;
        }
    } paintCounter;

    // One turn of the event loop and a repaint of the whole window into its backing store, as the
    // window system would have it redrawn; the time, or nothing when Qt painted nothing. (QWidget::render
    // into an image is not the window's path: it detours through a temporary picture that Qt converts
    // on its thread pool.)
    std::optional<double> renderFrame()
    {
        const int before = paintCounter.paints;
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::processEvents();
        view->repaint();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (paintCounter.paints == before) {
            return std::nullopt;
        }
        return ms;
    }

    // Frames until `running` turns false: the slowest frame and the count.
    std::pair<double, int> record(const std::function<bool()>& running)
    {
        double slowest = 0;
        int frames = 0;
        QElapsedTimer limit;
        limit.start();
        while (running() && limit.elapsed() < 2000) {
            const std::optional<double> ms = renderFrame();
            if (!ms) {
                continue;
            }
            allFrames.push_back(*ms);
            slowest = std::max(slowest, *ms);
            ++frames;
        }
        return {slowest, frames};
    }

    // The 95th percentile of the frames recorded since the last call.
    double takePercentile95()
    {
        std::sort(allFrames.begin(), allFrames.end());
        const double value = allFrames.empty() ? 0 : allFrames[allFrames.size() * 95 / 100];
        allFrames.clear();
        return value;
    }
    std::vector<double> allFrames;
};

Fixture* fixture = nullptr;

void BM_FullWindowRepaint_1240x790_Ratio2(benchmark::State& bench)
{
    for (auto _ : bench) {
        fixture->view->repaint();
    }
}
BENCHMARK(BM_FullWindowRepaint_1240x790_Ratio2)->Unit(benchmark::kMillisecond);

// The sidebar between expanded and compact (width) and to hidden and back (slide and fade).
void BM_SidebarAnimationFrames(benchmark::State& bench)
{
    AppState& state = *fixture->state;
    double slowest = 0;
    int frames = 0;
    std::map<std::string, double> slowestByKind;
    for (auto _ : bench) {
        for (const SidebarDisplayMode mode : {SidebarDisplayMode::compact, SidebarDisplayMode::expanded,
                 SidebarDisplayMode::hidden, SidebarDisplayMode::expanded}) {
            const std::string kind = sidebarForm(state.sidebarMode()) == SidebarForm::hidden
                ? "show_ms"
                : (mode == SidebarDisplayMode::hidden
                        ? "hide_ms"
                        : (mode == SidebarDisplayMode::compact ? "collapse_ms" : "expand_ms"));
            const double before = fixture->view->shownSidebarWidth();
            state.setSidebarMode(mode);
            QElapsedTimer clock;
            clock.start();
            // The row animates for 0.2 s; frames are drawn as fast as the loop turns.
            const auto [max, count] = fixture->record([&] { return clock.elapsed() < 260; });
            benchmark::DoNotOptimize(before);
            slowest = std::max(slowest, max);
            slowestByKind[kind] = std::max(slowestByKind[kind], max);
            frames += count;
        }
    }
    for (const auto& [name, value] : slowestByKind) {
        bench.counters[name] = value;
    }
    bench.counters["slowest_frame_ms"] = slowest;
    bench.counters["p95_frame_ms"] = fixture->takePercentile95();
    bench.counters["frames"] = frames;
}
BENCHMARK(BM_SidebarAnimationFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

// The install prompt's fade and scale in and out, and the toast's rise and fall.
void BM_OverlayTransitionFrames(benchmark::State& bench)
{
    AppState& state = *fixture->state;
    double slowest = 0;
    int frames = 0;
    std::map<std::string, double> slowestByKind;
    auto run = [&](const std::function<void()>& change, const char* kind = "") {
        change();
        QElapsedTimer clock;
        clock.start();
        const auto [max, count] = fixture->record([&] { return clock.elapsed() < 220; });
        slowest = std::max(slowest, max);
        slowestByKind[kind] = std::max(slowestByKind[kind], max);
        frames += count;
    };
    for (auto _ : bench) {
        run([&] { state.setGlowreelPromoEpisodeTitle(QStringLiteral("The Expanse S06E03")); }, "prompt_in_ms");
        run([&] { state.setGlowreelPromoEpisodeTitle(std::nullopt); }, "prompt_out_ms");
        run([&] { state.showToast(QStringLiteral("Downloading “The Expanse S06E03”."), false); }, "toast_in_ms");
        run([&] { state.setToastBanner(std::nullopt); }, "toast_out_ms");
        run([&] { state.setInspectedTransferID(state.transfers().first().id()); }, "inspector_in_ms");
        run([&] { state.setInspectedTransferID(std::nullopt); }, "inspector_out_ms");
    }
    bench.counters["slowest_frame_ms"] = slowest;
    bench.counters["p95_frame_ms"] = fixture->takePercentile95();
    bench.counters["frames"] = frames;
    for (const auto& [kind, value] : slowestByKind) {
        bench.counters[kind] = value;
    }
}
BENCHMARK(BM_OverlayTransitionFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // The window at ratio 2, as on a high-density screen.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    applyDarkLook(application);
    KitFonts::loadBundledFonts(QStringLiteral(FERNWAKE_APP_FONTS_DIR));
    KitAnimations::setEnabled(true);
    Fixture shared;
    if (!shared.start()) {
        std::fprintf(stderr, "bench_shell_paint: the seeded engine did not answer\n");
        return 1;
    }
    fixture = &shared;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture = nullptr;
    shared.view.reset();
    shared.harness.stop();
    return 0;
}
