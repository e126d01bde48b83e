// The controller's hot paths:
// - one poll round with 1,000 paused transfers in the real bundled engine: the main-thread time of the
//   assignment step (everything after the engine's answer) and the change signals a steady round emits;
// - filteredTransfers over those 1,000 transfers with a search text;
// - a sync of 200 enabled rules against 200 local feeds of 100 items each, the matches dispatched to a
//   scripted engine that answers at once: the main-thread time of dispatch and storage.
// Each prints one parseable line besides Google Benchmark's table.

#include "fakes/EngineTestSupport.h"
#include "fakes/LocalHttpServer.h"
#include "fakes/ScriptedEngine.h"
#include "fakes/TorrentMaker.h"
#include "harness/ControllerHarness.h"

#include "state/AppState.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaMethod>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

// Counts every change signal of the controller.
class SignalCounter : public QObject {
    Q_OBJECT
public:
    // Walks only the methods declared by the controller's own class: methodOffset() skips those
    // inherited from its bases, such as QObject's destroyed(). A signal is picked by its name
    // ending in "Changed", so a new property signal named that way is counted without touching
    // this code.
    explicit SignalCounter(AppState& state)
    {
        const QMetaObject* meta = state.metaObject();
        // The lookup is by normalised signature, so the text has to match the slot exactly; a
        // renamed hit() would only show at run time. It also needs this class's moc data, which is
        // why the file includes app_state.moc at its end.
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("hit()"));
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal && method.name().endsWith("Changed"))
                QObject::connect(&state, method, this, slot);
        }
    }
    int hits = 0;
    QStringList names;
public slots:
    // Takes no arguments, so it can be connected to signals of any parameter list. sender() and
    // senderSignalIndex() are valid only while a signal is being delivered, so this must be
    // reached through a connection and not called directly.
    void hit()
    {
        ++hits;
        names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name());
    }
};

// One controller over an engine holding 1,000 paused transfers, made once for both list benchmarks.
struct EngineFixture {
    // Members are destroyed in reverse order, so the counter goes before the harness whose
    // controller it listens to.
    ControllerHarness h{controllerTestSetup()};
    QTemporaryDir memoryVolume{QStringLiteral("/dev/shm/fernwake-bench-XXXXXX")};
    AppState* state = nullptr;
    SignalCounter* counter = nullptr;
    std::unique_ptr<SignalCounter> ownedCounter;
    // Becomes true only at the very end of the constructor. When it is false, error holds the
    // reason, and state and counter may still be null, so each benchmark checks it before touching
    // them.
    bool ready = false;
    QString error;

    EngineFixture()
    {
        if (!QFileInfo(QStringLiteral(FERNWAKE_RQBIT_PATH)).isExecutable()) {
            error = "the bundled engine is not built";
            return;
        }
        // The free-space label follows the download folder's volume; on a shared machine other programs
        // move a disk's free space at every poll, so the downloads go to a memory volume of their own.
        EngineConfiguration config = localConfiguration(
            memoryVolume.isValid() ? memoryVolume.filePath("downloads") : h.temp.filePath("downloads"));
        // The engine is bound to the loopback interface, so the run does not depend on the
        // machine's network.
        config.bindNetworkInterface = "lo";
        config.listenPort = 31000;
        config.sleepEngineWhenIdle = false;
        // The engine holds the transfers before the controller first asks it.
        h.customize = [this, config](AppStateServices& services) {
            // The index gives the season and episode: i = 437 becomes S05E37 with group 437 % 7 =
            // 3. The whole range runs from S01E00 to S10E99, so all names differ.
            for (int i = 0; i < 1000; ++i) {
                const QString name = QStringLiteral("Show.Name.S%1E%2.1080p.WEB-DL-GRP%3.mkv")
                                         .arg(i / 100 + 1, 2, 10, QLatin1Char('0'))
                                         .arg(i % 100, 2, 10, QLatin1Char('0'))
                                         .arg(i % 7);
                const QString path = h.temp.filePath(QStringLiteral("t%1.torrent").arg(i));
                // The single file's length and fill byte follow the index too: i = 437 gives 1,461
                // bytes of 'v'. Together with the name this keeps any two torrents from describing
                // the same content.
                writeBytes(path, makeTorrent(name, {{name, QByteArray(1024 + i, static_cast<char>('a' + i % 26))}}));
                // Each add is waited for before its pause, because the pause needs the id the add
                // returns.
                const qint64 id = run(services.daemon->addLocalTorrentFile(path, config));
                run(services.daemon->pauseTransfer(id, config));
            }
        };
        // The configuration and the customize hook are both in place before start(), which builds
        // the controller from them.
        h.storeConfig(config);
        state = &h.start();
        // The speed history fills up to its 48 samples; from then on a quiet round is an equal round.
        for (int i = 0; i < 60; ++i)
            run(state->refreshEngineSnapshot());
        // A partly loaded list would give figures that look better than those for 1,000 transfers,
        // so the fixture stays unready and both benchmarks are skipped with this message.
        if (state->transfers().size() != 1000) {
            error = "the engine did not list every transfer";
            return;
        }
        // Attached only after the warm-up rounds, so the signals of startup and of the filling
        // speed history are not counted.
        ownedCounter = std::make_unique<SignalCounter>(*state);
        counter = ownedCounter.get();
        ready = true;
    }
};

// The static is built on the first call, so whichever list benchmark runs first pays for the
// engine start and the 1,000 adds, ahead of its timing loop. Later calls share the same controller
// and must leave its state as they found it.
EngineFixture& engineFixture()
{
    static EngineFixture fixture;
    return fixture;
}

void BM_PollRoundAssignment(benchmark::State& bench)
{
    EngineFixture& f = engineFixture();
    if (!f.ready) {
        bench.SkipWithError(f.error.toStdString().c_str());
        return;
    }
    double assignNs = 0;
    double worstNs = 0;
    int rounds = 0;
    // The fixture is shared, so hits left by anything that ran earlier are dropped before the
    // first round.
    f.counter->hits = 0;
    for (auto _ : bench) {
        // Google Benchmark's own time for this loop includes waiting for the engine. The
        // assignment share comes from the controller's figure, which covers just the latest round
        // and so has to be read after each one.
        run(f.state->refreshEngineSnapshot());
        const double ns = static_cast<double>(f.state->lastSnapshotAssignmentNs());
        assignNs += ns;
        worstNs = std::max(worstNs, ns);
        ++rounds;
    }
    bench.counters["assign_ms"] = assignNs / rounds / 1e6;
    bench.counters["assign_worst_ms"] = worstNs / 1e6;
    // An average, so it can fall below one: 25 signals in 50 rounds give 0.5, and 0 means that no
    // round announced a change.
    bench.counters["notify_per_round"] = static_cast<double>(f.counter->hits) / rounds;
    std::printf("poll_round transfers=1000 rounds=%d assign_mean_ms=%.3f assign_worst_ms=%.3f notifications=%d %s\n",
        rounds, assignNs / rounds / 1e6, worstNs / 1e6, f.counter->hits, qPrintable(f.counter->names.join(',')));
}
BENCHMARK(BM_PollRoundAssignment)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_FilteredTransfers(benchmark::State& bench)
{
    EngineFixture& f = engineFixture();
    if (!f.ready) {
        bench.SkipWithError(f.error.toStdString().c_str());
        return;
    }
    // The spaces and the lower case are part of the measured work. If the filter trims the text
    // and ignores case, it fits S05E10 to S05E19, the names made for i = 410 to 419, and kept
    // comes out as 10.
    f.state->setSearchQuery(QStringLiteral("  s05e1 "));
    qsizetype kept = 0;
    QElapsedTimer timer;
    timer.start();
    qint64 reads = 0;
    for (auto _ : bench) {
        const QList<TransferItem> list = f.state->filteredTransfers();
        kept = list.size();
        benchmark::DoNotOptimize(list);
        ++reads;
    }
    // Nanoseconds over all reads, then per read in milliseconds: 2,000,000,000 ns for 1,000 reads
    // is 2 ms.
    const double perReadMs = static_cast<double>(timer.nsecsElapsed()) / static_cast<double>(reads) / 1e6;
    bench.counters["kept"] = static_cast<double>(kept);
    std::printf(
        "filtered_transfers transfers=1000 kept=%lld per_read_ms=%.3f\n", static_cast<long long>(kept), perReadMs);
    // The library may call this function several times with growing iteration counts, and the
    // controller is shared, so the query is cleared at the end of each call.
    f.state->setSearchQuery(QString());
}
BENCHMARK(BM_FilteredTransfers)->Unit(benchmark::kMicrosecond);

// Lists the episodes from the highest number down, as a feed with its newest entry first. Episode
// numbers are not padded: feed(7, 100) starts with "Series 7 S01E100 1080p" and ends with "Series
// 7 S01E1 1080p". The titles hold only letters, digits and spaces, so they need no XML escaping.
QByteArray feed(int feedIndex, int items)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Feed</title>";
    for (int i = items; i >= 1; --i) {
        const QByteArray title = "Series " + QByteArray::number(feedIndex) + " S01E" + QByteArray::number(i) + " 1080p";
        // SHA-1 of the title gives 40 hex digits, the form a magnet link's btih value takes.
        // Titles differ across feeds and episodes, so the 20,000 items share no guid or link.
        const QByteArray hash = QCryptographicHash::hash(title, QCryptographicHash::Sha1).toHex();
        xml += "<item><title>" + title + "</title><guid>" + hash + "</guid><enclosure url=\"magnet:?xt=urn:btih:" + hash
            + "\" type=\"application/x-bittorrent\"/></item>";
    }
    return xml + "</channel></rss>";
}

void BM_RSSSyncDispatch(benchmark::State& bench)
{
    constexpr int kRules = 200;
    constexpr int kItems = 100;
    for (auto _ : bench) {
        bench.PauseTiming();
        QTemporaryDir temp;
        LocalHttpServer feeds;
        feeds.start();
        QList<RSSSubscriptionRule> rules;
        for (int r = 0; r < kRules; ++r) {
            const std::string path = "/feed/" + std::to_string(r);
            feeds.serve(path, feed(r, kItems));
            RSSSubscriptionRule rule;
            rule.id = QUuid::createUuid();
            rule.name = QStringLiteral("Series %1").arg(r);
            rule.feedURL = feeds.url(QString::fromStdString(path));
            // "Series 1" is also part of "Series 10", but each rule reads only its own feed, and
            // every title there carries the rule's own number. All 100 items therefore contain the
            // keywords.
            rule.includeKeywords = QStringLiteral("Series %1").arg(r);
            rule.destinationFolder = temp.filePath("downloads");
            rules << rule;
        }
        ScriptedEngine engine(temp.filePath("engine"));
        ControllerHarness h{controllerTestSetup()};
        h.engineBinary = engine.binaryPath();
        // Atomic, so the handler may count on whichever thread serves the request. It starts at 1,
        // so the number of answered adds is its value less one: after 20,000 answers it stands at
        // 20,001.
        std::atomic<qint64> nextID{1};
        engine.on("POST", "/torrents", [&nextID](const HttpRequest&, HttpResponse& res) {
            res.set_content("{\"id\":" + std::to_string(nextID++) + "}", "application/json");
        });
        EngineConfiguration config = localConfiguration(temp.filePath("downloads"));
        config.bindNetworkInterface = "lo";
        h.storeConfig(config);
        // The rules are written and flushed before start(), so the controller can load them on
        // startup and their own write is finished before the baselines below are taken.
        h.store->setData(AppStateKeys::rssRules, RSSSubscriptionRule::encodeList(rules));
        h.store->flush();
        // A share of its own keeps the store alive for the counters read after the sync, whatever
        // the harness does with its copy.
        std::shared_ptr<UserDefaultsStore> store = h.store;
        AppState& state = h.start();
        // The store's counters are running totals. Taking them after start() leaves the writes of
        // setup and startup out of the differences.
        const int writesBefore = store->writeCount();
        const qint64 writeNsBefore = store->totalWriteNs();
        bench.ResumeTiming();

        QElapsedTimer wall;
        wall.start();
        run(state.syncAllRSSRules(true));
        // Without this flush, writes still waiting when the sync returns would be missing from the
        // wall time, the write count and the write time.
        store->flush();
        const double wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;

        bench.PauseTiming();
        const double dispatchMs = static_cast<double>(state.rssDispatchMainThreadNs()) / 1e6;
        const double writeMs = static_cast<double>(store->totalWriteNs() - writeNsBefore) / 1e6;
        const int writes = store->writeCount() - writesBefore;
        // Dispatch and file writing are added, so 30 ms and 12 ms give 42 ms. The wall time
        // printed beside it also holds the waiting for the feeds and the engine.
        bench.counters["dispatch_and_store_ms"] = dispatchMs + writeMs;
        bench.counters["history"] = static_cast<double>(state.rssMatchedHistory().size());
        std::printf("rss_sync rules=%d items=%d dispatched=%lld dispatch_ms=%.2f file_writes=%d file_write_ms=%.2f "
                    "main_thread_total_ms=%.2f wall_ms=%.0f\n",
            kRules, kItems, static_cast<long long>(nextID.load() - 1), dispatchMs, writes, writeMs,
            dispatchMs + writeMs, wallMs);
        // Stopped while the timer is paused, and while the feed server and the scripted engine are
        // still there to answer it.
        h.stop();
        // Each pass opens with PauseTiming(), which needs a running timer, so the timer has to be
        // resumed before the loop comes round.
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_RSSSyncDispatch)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "app_state.moc"
