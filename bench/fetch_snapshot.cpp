// fetchSnapshot against the real bundled engine with 10, 100 and 1,000 paused transfers whose details
// are cached: wall time, the client's own CPU time, the engine's CPU time, and the HTTP requests and new
// connections per snapshot.

#include "fakes/EngineTestSupport.h"
#include "fakes/LoopbackPort.h"
#include "fakes/TorrentMaker.h"

#include "engine/EngineHttpClient.h"
#include "engine/RqbitDaemonManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <iostream>

#include <unistd.h>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

// Sums the user and system time of all threads in this process. The value means something only as
// a difference between two calls.
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// User and system time of another process, from /proc/<pid>/stat.
double processCpuSeconds(qint64 pid)
{
    // An unreadable file, for example because the process has ended, gives 0 and no error.
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = file.readAll();
    // The process name stands in parentheses and may itself hold spaces or a ')', so the split
    // starts after the last ')'. Skipping two characters drops it and the space, which puts the
    // state letter, the line's third field, at index 0.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    // utime and stime are the 14th and 15th fields of the line, the 12th and 13th after the name.
    return static_cast<double>(fields.at(11).toLongLong() + fields.at(12).toLongLong())
        / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_FetchSnapshot(benchmark::State& state)
{
    const int transfers = static_cast<int>(state.range(0));
    if (!QFileInfo(QStringLiteral(FERNWAKE_RQBIT_PATH)).isExecutable()) {
        state.SkipWithError("the bundled engine is not built");
        return;
    }
    QTemporaryDir temp;
    // Declared after temp and so destroyed before it: the session directory outlasts the manager.
    // The interface list offers only the loopback entry, the one the configuration below binds to.
    RqbitDaemonManager manager(RqbitDaemonManager::Options{
        .persistenceDirectory = temp.filePath("session"),
        .interfaceProvider =
            [] {
                return QList<NetworkInterfaceOption>{{"lo", "127.0.0.1", QStringLiteral("127.0.0.1"), false}};
            },
        .binaryLocator = [] { return std::optional<QString>(QStringLiteral(FERNWAKE_RQBIT_PATH)); },
        .bootstrapTrackers = QStringList(),
    });
    EngineConfiguration config = localConfiguration(temp.filePath("downloads"));
    config.bindNetworkInterface = "lo";
    // The function runs once for each size with an engine of its own, so the port is picked afresh
    // each time.
    config.listenPort = freeLoopbackPort();

    // Everything up to the end of this block is setup outside the timed loop. An exception from an
    // add, a pause or the first snapshot turns into a skipped benchmark carrying its message.
    try {
        for (int i = 0; i < transfers; ++i) {
            const QString name = QStringLiteral("bench-%1.bin").arg(i);
            const QString path = temp.filePath(QStringLiteral("t%1.torrent").arg(i));
            writeBytes(path, makeTorrent(name, {{name, QByteArray(1024 + i, static_cast<char>('a' + i % 26))}}));
            const qint64 id = run(manager.addLocalTorrentFile(path, config));
            run(manager.pauseTransfer(id, config));
        }
        // Fill the detail cache.
        const auto first = run(manager.fetchSnapshot(config));
        if (first.transfers.size() != transfers) {
            state.SkipWithError("the engine did not list every transfer");
            return;
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }

    // The client is found through the manager's QObject tree, so it has to remain a descendant of
    // the manager for these counts to work.
    auto* client = manager.findChild<EngineHttpClient*>();
    // Both counts are running totals that already include the setup's requests, hence the
    // baseline. A rise from 3,000 to 3,040 over 20 snapshots is 2 requests per snapshot.
    const quint64 requestsBefore = client->finishedCount();
    const quint64 connectionsBefore = client->connectionCount();
    // Without a known process the id is 0, which has no /proc entry, so the engine's CPU time then
    // reads as 0.
    const qint64 enginePID = manager.currentPID().value_or(0);
    const double engineCpuBefore = processCpuSeconds(enginePID);
    // Read last before the loop, and first after it, so that reading and splitting the engine's
    // stat file is not charged to the client.
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        auto snapshot = run(manager.fetchSnapshot(config));
        benchmark::DoNotOptimize(snapshot);
    }
    const double cpuAfter = processCpuSeconds();
    const double engineCpuAfter = processCpuSeconds(enginePID);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["requests_per_snapshot"] =
        static_cast<double>(client->finishedCount() - requestsBefore) / iterations;
    state.counters["connections_per_snapshot"] =
        static_cast<double>(client->connectionCount() - connectionsBefore) / iterations;
    state.counters["client_cpu_ms_per_snapshot"] = (cpuAfter - cpuBefore) * 1000.0 / iterations;
    // The engine's time moves in whole clock ticks. At 100 ticks a second one tick is 10 ms, or
    // 0.5 ms per snapshot over 20 iterations.
    state.counters["engine_cpu_ms_per_snapshot"] = (engineCpuAfter - engineCpuBefore) * 1000.0 / iterations;
    state.counters["transfers"] = transfers;
    // Stops the engine while its session and download folders still exist; temp removes them when
    // the function returns.
    manager.shutdown();
}

} // namespace

// Each size runs once with a fixed count, so the thousand adds are not repeated.
BENCHMARK(BM_FetchSnapshot)->Arg(10)->Arg(100)->Arg(1000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
