// The longest stall of the main event loop while the feed service fetches and reads a hostile feed,
// served from a thread of its own on 127.0.0.1. A 1 ms timer on the main loop notes the longest gap
// between its ticks from the request's start to its end. Prints one parseable line per feed:
//   feed_stall feed=NAME bytes=B items=N outcome=OK|ERROR total_ms=T max_stall_ms=S
// A window stays fluid while no stall passes 16 ms (one frame at 60 Hz).

#include "fakes/MiniHttpServer.h"
#include "rss/RSSAutomationService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

QByteArray oneItemWithAttributes(int attributes)
{
    QByteArray out = "<?xml version=\"1.0\"?><rss><channel><item><title>Show</title>"
                     "<enclosure url=\"https://bench.example/a.torrent\"";
    for (int i = 0; i < attributes; ++i)
        out += " a" + QByteArray::number(i) + "=\"\"";
    return out + "/></item></channel></rss>";
}

QByteArray oneHugeTitle(qsizetype bytes)
{
    return "<?xml version=\"1.0\"?><rss><channel><item><title>" + QByteArray(bytes, 'x')
        + "</title><enclosure url=\"https://bench.example/a.torrent\"/></item></channel></rss>";
}

QByteArray manyItems(int items)
{
    QByteArray out = "<?xml version=\"1.0\"?><rss><channel>";
    for (int i = 0; i < items; ++i)
        out += "<item><title>S" + QByteArray::number(i) + "</title><link>https://b.example/" + QByteArray::number(i)
            + ".torrent</link></item>";
    return out + "</channel></rss>";
}

struct Outcome {
    qsizetype items = -1;
    double totalMs = 0;
    double maxStallMs = 0;
};

QCoro::Task<void> fetchInto(RSSAutomationService& service, QString url, Outcome& outcome, QEventLoop& loop, bool& ended)
{
    try {
        outcome.items = (co_await service.fetchCandidates(url, QStringLiteral("Bench"), QString())).size();
    } catch (...) {
        outcome.items = -1;
    }
    ended = true;
    loop.quit();
}

Outcome measure(RSSAutomationService& service, const QString& url)
{
    Outcome outcome;
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        outcome.maxStallMs = std::max(outcome.maxStallMs, double(now - lastTick) / 1e6);
        lastTick = now;
    });
    clock.start();
    ticker.start();
    // A fetch that ends without suspending has quit the loop before it runs.
    bool ended = false;
    auto task = fetchInto(service, url, outcome, loop, ended);
    if (!ended)
        loop.exec();
    const qint64 end = clock.nsecsElapsed();
    outcome.maxStallMs = std::max(outcome.maxStallMs, double(end - lastTick) / 1e6);
    outcome.totalMs = double(end) / 1e6;
    ticker.stop();
    return outcome;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    const std::vector<std::pair<std::string, QByteArray>> feeds = {
        {"attributes_200k", oneItemWithAttributes(200000)},
        {"attributes_50k", oneItemWithAttributes(50000)},
        {"title_30MB", oneHugeTitle(30LL * 1000 * 1000)},
        {"items_225k", manyItems(225000)},
    };
    std::map<std::string, std::string> bodies;
    for (const auto& [name, body] : feeds)
        bodies["/" + name] = body.toStdString();

    MiniHttpServer server([&bodies](const HttpRequest& req, HttpResponse& res) {
        const auto it = bodies.find(req.path);
        if (it == bodies.end()) {
            res.status = 404;
            return;
        }
        res.set_content(it->second, "application/rss+xml");
    });
    const int port = server.bind(0);
    if (port == 0) {
        std::fprintf(stderr, "feed_stall: no port\n");
        return 1;
    }

    // A body as large as the biggest feed is let through, so that the reader, not the body cap, decides.
    RSSServiceLimits limits;
    limits.maxBodyBytes = 64LL * 1024 * 1024;
    limits.requestTimeout = std::chrono::milliseconds(120000);
    limits.resourceTimeout = std::chrono::milliseconds(120000);
    RSSAutomationService service(nullptr, {}, limits);
    for (const auto& [name, body] : feeds) {
        const Outcome outcome =
            measure(service, QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(QString::fromStdString(name)));
        std::printf("feed_stall feed=%s bytes=%lld items=%lld outcome=%s total_ms=%.1f max_stall_ms=%.1f\n",
            name.c_str(), static_cast<long long>(body.size()),
            static_cast<long long>(std::max<qsizetype>(0, outcome.items)), outcome.items < 0 ? "ERROR" : "OK",
            outcome.totalMs, outcome.maxStallMs);
        std::fflush(stdout);
    }
    return 0;
}
