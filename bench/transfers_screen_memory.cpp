// Resident memory of the transfers screen with 10,000 transfers listed: a real controller whose engine
// is a scripted stand-in serving 10,000 torrents, the screen showing all of them. Prints the process's
// resident size once the list is in (the stand-in's own memory is counted too, so the figure is an upper
// bound for the application).

#include "fakes/SeededSession.h"

#include "screens/transfers/TransferListModel.h"
#include "screens/transfers/TransfersView.h"

#include "kit/KitFonts.h"

#include <QApplication>
#include <QFile>

#include <benchmark/benchmark.h>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void ScreenWith10000Transfers(benchmark::State& state)
{
    constexpr int kCount = 10000;
    const double before = residentMB();
    SeededSession seeded(sampleTorrents(kCount));
    AppState* appState = &seeded.start();
    TransfersView view(*appState);
    view.resize(1240, 790);
    view.show();
    const bool listed = waitUntil([&] { return seeded.listsTransfers(kCount); }, std::chrono::seconds(240));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    seeded.engine.scripted().clearRequests();
    for (auto _ : state)
        benchmark::DoNotOptimize(view.listModel()->rowCount());
    state.counters["listed"] = listed ? view.listModel()->rowCount() : 0;
    state.counters["resident_MB"] = residentMB();
    state.counters["resident_before_MB"] = before;
}
BENCHMARK(ScreenWith10000Transfers)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    KitFonts::loadBundledFonts(QStringLiteral(FERNWAKE_APP_FONTS_DIR));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
