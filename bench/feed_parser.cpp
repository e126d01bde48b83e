// The feed reader against a bare token pass of the streaming XML reader over the same 10,000-item
// document (about 10 MB), in the same run, plus the reader's peak memory next to the document's size.
// Prints Google Benchmark's table, then one parseable line:
//   feed_parser items=N bytes=B bare_ms=X parse_ms=Y speed_ratio=R records_ms=C reader_speed_ratio=S
//   titles_ms=T speed_ratio_with_titles=W peak_extra_bytes=P memory_ratio=M
// records_ms is the time of making the same 10,000 candidate records outside the reader;
// reader_speed_ratio leaves it out. A candidate parses its title and derives its keys on first use:
// titles_ms is that work for every item the reader returned, and speed_ratio_with_titles counts it in.

#include "rss/RSSAutomationService.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace fernwake;

namespace {

constexpr int kItems = 10000;

const QByteArray& document()
{
    static const QByteArray xml = [] {
        QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<rss version=\"2.0\" xmlns:torznab=\"http://torznab.com/schemas/2015/feed\" "
                         "xmlns:nyaa=\"https://nyaa.si/xmlns/nyaa\">\n<channel><title>Benchmark</title>\n";
        const QByteArray words = "release notes with a few words about the episode, its subtitles and its sources. ";
        for (int i = 0; i < kItems; ++i) {
            const QByteArray n = QByteArray::number(i);
            QByteArray hash = QByteArray::number(0x10000000 + i, 16).rightJustified(40, 'a');
            out += "<item>\n  <title>[Group] Show Name " + n + " - S01E" + QByteArray::number(i % 24 + 1)
                + " (1080p) [HEVC x265 10bit] [Multi-Sub]</title>\n  <guid isPermaLink=\"false\">bench-" + n
                + "</guid>\n  <link>https://bench.example/view/" + n
                + "</link>\n  <pubDate>Fri, 06 Oct 2023 15:00:00 +0000</pubDate>\n  <description><![CDATA[<p>";
            for (int w = 0; w < 6; ++w)
                out += words;
            out += "</p>]]></description>\n  <enclosure url=\"https://bench.example/download/" + n
                + ".torrent\" length=\"1234567\" type=\"application/x-bittorrent\"/>\n"
                  "  <torznab:attr name=\"infohash\" value=\""
                + hash
                + "\"/>\n"
                  "  <torznab:attr name=\"seeders\" value=\"12\"/>\n"
                  "  <nyaa:size>1.4 GiB</nyaa:size>\n</item>\n";
        }
        return out + "</channel></rss>\n";
    }();
    return xml;
}

// Reads every token and nothing else: the floor any reader on QXmlStreamReader stands on.
qint64 bareTokenPass(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&buffer);
    qint64 tokens = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        ++tokens;
    }
    return tokens;
}

qint64 bareTokenPassInMemory(const QByteArray& data)
{
    QXmlStreamReader reader(data);
    qint64 tokens = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        ++tokens;
    }
    return tokens;
}

void BM_BareTokenPass(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bareTokenPass(document()));
    state.SetBytesProcessed(state.iterations() * document().size());
}
BENCHMARK(BM_BareTokenPass)->Unit(benchmark::kMillisecond);

void BM_BareTokenPassInMemory(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bareTokenPassInMemory(document()));
    state.SetBytesProcessed(state.iterations() * document().size());
}
BENCHMARK(BM_BareTokenPassInMemory)->Unit(benchmark::kMillisecond);

void BM_ParseXMLData(benchmark::State& state)
{
    for (auto _ : state) {
        auto items = RSSAutomationService::parseXMLData(document(), QStringLiteral("Bench"));
        benchmark::DoNotOptimize(items.size());
        // Freeing the result is the caller's work, not the reader's.
        state.PauseTiming();
        items = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * document().size());
}
BENCHMARK(BM_ParseXMLData)->Unit(benchmark::kMillisecond);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

qint64 statusField(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Peak resident memory of one parse above what the process held before it, read from the kernel's
// high-water mark after resetting it.
qint64 peakExtraBytes()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const qint64 before = statusField("VmRSS:");
    {
        const auto items = RSSAutomationService::parseXMLData(document(), QStringLiteral("Bench"));
        benchmark::DoNotOptimize(items.size());
    }
    return statusField("VmHWM:") - before;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray& xml = document();

    // Memory first, before the timing runs have grown the heap.
    const qint64 peak = peakExtraBytes();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Interleaved rounds, so that both passes meet the same heap; the result is freed outside the timing.
    std::vector<double> bareTimes, parseTimes, recordTimes, titleTimes;
    int items = 0;
    const QList<RSSFeedCandidate> reference = RSSAutomationService::parseXMLData(xml, QStringLiteral("Bench"));
    for (int round = 0; round < 9; ++round) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(bareTokenPass(xml));
        bareTimes.push_back(double(timer.nsecsElapsed()) / 1e6);

        timer.restart();
        QList<RSSFeedCandidate> kept = RSSAutomationService::parseXMLData(xml, QStringLiteral("Bench"));
        parseTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        items = int(kept.size());
        timer.restart();
        qsizetype keys = 0;
        for (const RSSFeedCandidate& c : kept)
            keys += c.deduplicationKeys().size() + c.parsedRelease().audioSubBadges.size();
        benchmark::DoNotOptimize(keys);
        titleTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        kept = {};

        // The share of the records themselves, whoever makes them.
        QList<RSSFeedCandidate> records;
        records.reserve(reference.size());
        timer.restart();
        for (const RSSFeedCandidate& c : reference) {
            records.append(RSSFeedCandidate(c.guid(), c.title(), c.downloadURL(), c.infoHash(), c.pubDateText(),
                c.sizeBytes(), c.feedName(), c.isDirectMedia()));
        }
        recordTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        records = {};
    }
    const double bare = median(bareTimes);
    const double parse = median(parseTimes);
    const double records = median(recordTimes);
    const double titles = median(titleTimes);
    std::printf("feed_parser items=%d bytes=%lld bare_ms=%.1f parse_ms=%.1f speed_ratio=%.2f records_ms=%.1f "
                "reader_speed_ratio=%.2f titles_ms=%.1f speed_ratio_with_titles=%.2f peak_extra_bytes=%lld "
                "memory_ratio=%.2f\n",
        items, static_cast<long long>(xml.size()), bare, parse, bare / parse, records,
        bare / std::max(0.001, parse - records), titles, bare / (parse + titles), static_cast<long long>(peak),
        double(peak) / double(xml.size()));
    return 0;
}
