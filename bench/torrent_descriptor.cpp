// TorrentDescriptor::parse against libtorrent's torrent_info on one generated torrent of 100,000 files
// (about 8 MB), time per parse side by side, plus the peak heap bytes each parse holds.
#include "model/TorrentDescriptor.h"

#include <benchmark/benchmark.h>
#include <libtorrent/torrent_info.hpp>

#include <QByteArray>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <sstream>

// Heap accounting: every allocation (operator new ends in malloc, Qt's containers call malloc directly)
// is counted by its usable size, so a parse's peak is measured exactly rather than read off the RSS.
extern "C" {
// glibc's own entry points. The replacements below forward to them, because a call to malloc from
// inside malloc would recurse without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {

// Usable bytes held by live heap blocks, over all threads. It is constant-initialised, so
// allocations made before main can already update it.
std::atomic<long long> liveBytes{0};
// Highest liveBytes seen since measurePeak last set it; allocations only ever raise it.
std::atomic<long long> peakBytes{0};

void noteAllocation(void* p)
{
    if (!p)
        return;
    // fetch_add returns the total before the addition, so the block's size is added once more:
    // 1000 live bytes and a block of 24 give 1024.
    const long long now = liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed)
        + static_cast<long long>(malloc_usable_size(p));
    long long peak = peakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends when this total is stored or another thread
    // has stored one at least as high.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) { }
}

// Has to run before the block is given back, since malloc_usable_size reads a block that is still
// allocated.
void noteRelease(void* p)
{
    if (p)
        liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

} // namespace

extern "C" {
void* malloc(size_t size)
{
    void* p = __libc_malloc(size);
    noteAllocation(p);
    return p;
}
void* calloc(size_t count, size_t size)
{
    void* p = __libc_calloc(count, size);
    noteAllocation(p);
    return p;
}
void* realloc(void* old, size_t size)
{
    noteRelease(old);
    void* p = __libc_realloc(old, size);
    // On failure with a non-zero size the old block still exists, so it is counted back in. A null
    // result for size 0 means the block was freed, and nothing is counted.
    noteAllocation(p ? p : (size ? old : nullptr));
    return p;
}
void free(void* p)
{
    noteRelease(p);
    __libc_free(p);
}
void* memalign(size_t alignment, size_t size)
{
    void* p = __libc_memalign(alignment, size);
    noteAllocation(p);
    return p;
}
void* aligned_alloc(size_t alignment, size_t size)
{
    // Goes through the memalign above, which does the counting, so the block is noted once.
    return memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size)
{
    *out = memalign(alignment, size);
    return *out ? 0 : ENOMEM;
}
}

namespace {

constexpr int fileCount = 100'000;
// The lengths below add up to roughly 115 GB, which at 16 MiB a piece makes about 6,850 pieces and
// 137 kB of hashes; the file list therefore dominates the torrent.
constexpr long long pieceLength = 16 * 1024 * 1024;

// A bencoded string is its byte count, a colon and the bytes: "Season 007" becomes "10:Season
// 007".
QByteArray bstring(const QByteArray& text)
{
    return QByteArray::number(text.size()) + ':' + text;
}

// Bencoding wants dictionary keys in sorted order, so the literals keep it: announce before info,
// length before path, and files, name, piece length, pieces.
QByteArray generateTorrent()
{
    QByteArray files = "l";
    long long total = 0;
    for (int i = 0; i < fileCount; ++i) {
        // Spreads the lengths over 700,000 to 1,599,999 and gives the same ones on every run: file
        // 0 has 700,000 bytes, file 1 has 707,919, and file 114 has wrapped round to 702,766.
        const long long length = 700'000 + (i * 7919LL) % 900'000;
        total += length;
        // The folder changes every 1,000 files while the episode number runs on, so names stay
        // unique: file 12345 is "Season 012" / "Show Name S12E12345 Episode Title.mkv".
        const QByteArray folder = "Season " + QByteArray::number(i / 1000).rightJustified(3, '0');
        const QByteArray name = "Show Name S" + QByteArray::number(i / 1000).rightJustified(2, '0') + "E"
            + QByteArray::number(i).rightJustified(5, '0') + " Episode Title.mkv";
        files += "d6:lengthi" + QByteArray::number(length) + "e4:pathl" + bstring(folder) + bstring(name) + "ee";
    }
    files += "e";
    // Rounds up, so a partly filled last piece gets its hash too.
    const long long pieces = (total + pieceLength - 1) / pieceLength;
    // The readers see no file content, so filler can stand for the digests; what has to fit is the
    // size, 20 bytes for each piece.
    QByteArray pieceHashes(pieces * 20, '\x5a');
    return "d8:announce31:http://tracker.example/announce4:infod5:files" + files + "4:name" + bstring("Show Complete")
        + "12:piece lengthi" + QByteArray::number(pieceLength) + "e6:pieces" + bstring(pieceHashes) + "ee";
}

// Built on the first call and kept until exit, so the check and both benchmarks read the same
// bytes, and spans over them stay valid.
const QByteArray& torrentBytes()
{
    static const QByteArray bytes = generateTorrent();
    return bytes;
}

// Shared by the benchmark and readersAgree, so the check runs with the limits that are timed.
// Fields not set here keep the library's defaults.
lt::load_torrent_limits libtorrentLimits()
{
    lt::load_torrent_limits limits;
    limits.max_buffer_size = 16 * 1024 * 1024;
    return limits;
}

void reportPeak(benchmark::State& state, long long peak)
{
    state.counters["file_bytes"] = double(torrentBytes().size());
    state.counters["peak_heap_bytes"] = double(peak);
    state.counters["peak_per_file_byte"] = double(peak) / double(torrentBytes().size());
}

// Runs parse once and returns how far the heap rose above its level at the start. Memory already
// live, such as the torrent's bytes, is left out, so the callers fetch those first.
template <typename Parse>
long long measurePeak(Parse parse)
{
    const long long baseline = liveBytes.load();
    peakBytes.store(baseline);
    {
        // Named so that it lives to the end of the block: the peak covers the finished result as
        // well as the parser's temporaries.
        auto result = parse();
        benchmark::DoNotOptimize(result);
    }
    return peakBytes.load() - baseline;
}

void BM_TorrentDescriptorParse(benchmark::State& state)
{
    const QByteArray& bytes = torrentBytes();
    for (auto _ : state) {
        fernwake::TorrentDescriptor torrent = fernwake::TorrentDescriptor::parse(bytes);
        benchmark::DoNotOptimize(torrent);
    }
    // Measured in a separate parse after the timed loop, so it adds nothing to the reported time.
    reportPeak(state, measurePeak([&] { return fernwake::TorrentDescriptor::parse(bytes); }));
}

void BM_LibtorrentTorrentInfo(benchmark::State& state)
{
    const QByteArray& bytes = torrentBytes();
    const lt::span<char const> span(bytes.constData(), bytes.size());
    const lt::load_torrent_limits limits = libtorrentLimits();
    for (auto _ : state) {
        lt::torrent_info info(span, limits, lt::from_span);
        benchmark::DoNotOptimize(info);
    }
    // Held by pointer, so the torrent_info object itself lies on the heap and is counted along
    // with what it owns.
    reportPeak(state, measurePeak([&] { return std::make_unique<lt::torrent_info>(span, limits, lt::from_span); }));
}

BENCHMARK(BM_TorrentDescriptorParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtorrentTorrentInfo)->Unit(benchmark::kMillisecond);

// Both readers must agree on what they read before their times mean anything.
bool readersAgree()
{
    const QByteArray& bytes = torrentBytes();
    const fernwake::TorrentDescriptor ours = fernwake::TorrentDescriptor::parse(bytes);
    const lt::torrent_info theirs(
        lt::span<char const>(bytes.constData(), bytes.size()), libtorrentLimits(), lt::from_span);
    std::ostringstream hash;
    hash << theirs.info_hashes().v1;
    // The counts are compared before the last file is touched. libtorrent's paths begin with the
    // torrent's name, so "Show Complete" and its separator, 14 characters, are cut off before
    // comparing.
    const bool agree = ours.infoHash().toStdString() == hash.str() && ours.files().size() == theirs.num_files()
        && ours.totalLength() == theirs.total_size()
        && ours.files().last().relativePath.toStdString()
            == theirs.files().file_path(lt::file_index_t(theirs.num_files() - 1), "").substr(theirs.name().size() + 1);
    std::printf("torrent of %d files, %lld bytes; info-hash %s; readers agree: %s\n", fileCount,
        static_cast<long long>(bytes.size()), hash.str().c_str(), agree ? "yes" : "NO");
    return agree;
}

} // namespace

int main(int argc, char** argv)
{
    if (!readersAgree())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
