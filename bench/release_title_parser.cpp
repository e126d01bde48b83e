// Release-title parser throughput over bench/data/release_names.txt (episodes, anime, films with years,
// season packs, software and odd names). items_per_second is names parsed per second on one core.

#include "model/ReleaseMetadataParser.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

const QStringList& releaseNames()
{
    static const QStringList names = [] {
        QFile file(QStringLiteral(FERNWAKE_BENCH_SOURCE_DIR "/data/release_names.txt"));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        return lines;
    }();
    return names;
}

void BM_ParseReleaseNames(benchmark::State& state)
{
    const QStringList& names = releaseNames();
    // The first call builds the shared patterns; keep that out of the figure.
    benchmark::DoNotOptimize(fernwake::ReleaseMetadataParser::parse(names.front()));
    for (auto _ : state) {
        for (const QString& name : names)
            benchmark::DoNotOptimize(fernwake::ReleaseMetadataParser::parse(name));
    }
    state.SetItemsProcessed(state.iterations() * names.size());
    state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_ParseReleaseNames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
