// Adding from an http link: how the pasted link is read and how a failed download is reported.

#include "fakes/EngineTestSupport.h"
#include "fakes/MiniHttpServer.h"
#include "fakes/ScriptedEngine.h"

#include "engine/RqbitDaemonManager.h"
#include "engine/TorrentDaemonError.h"
#include "fakes/LocalHttpServer.h"
#include "model/Error.h"
#include "rss/RSSAutomationService.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

QByteArray sampleTorrent()
{
    return "d4:infod6:lengthi5e4:name10:sample.bin12:piece lengthi16384e6:pieces20:aaaaaaaaaaaaaaaaaaaaee";
}

class RemoteTorrentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        config = localConfiguration(temp.filePath("downloads"));
    }

    std::unique_ptr<RqbitDaemonManager> makeManager(ScriptedEngine& engine)
    {
        const QString& binary = engine.binaryPath();
        RqbitDaemonManager::Options options;
        options.persistenceDirectory = temp.filePath("support/Fernwake/rqbit-session");
        options.interfaceProvider = [] { return QList<NetworkInterfaceOption>(); };
        options.binaryLocator = [binary] { return std::optional<QString>(binary); };
        options.bootstrapTrackers = QStringList();
        options.timeouts = timeouts;
        return std::make_unique<RqbitDaemonManager>(options);
    }

    QTemporaryDir temp;
    EngineConfiguration config;
    EngineTimeouts timeouts;
};

} // namespace

// A pasted link with characters a browser would escape is fetched escaped; text that is no URL at all
// is still refused.
TEST_F(RemoteTorrentTest, PastedLinksAreReadAsABrowserReadsThem)
{
    ScriptedEngine engine(temp.filePath("engine"));
    engine.on("POST", "/torrents",
        [](const HttpRequest&, HttpResponse& res) { res.set_content(R"({"id":3})", "application/json"); });
    std::mutex lock;
    std::string requestedPath;
    MiniHttpServer site([&](const HttpRequest& req, HttpResponse& res) {
        std::lock_guard guard(lock);
        requestedPath = req.path;
        res.set_content(sampleTorrent().toStdString(), "application/x-bittorrent");
    });
    const int sitePort = site.bind(0);
    ASSERT_NE(sitePort, 0);
    auto manager = makeManager(engine);

    EXPECT_EQ(run(manager->addMagnetOrRemoteTorrent(
                  QStringLiteral(" http://127.0.0.1:%1/test file/\"Show\" 01.torrent ").arg(sitePort), config)),
        3);
    {
        std::lock_guard guard(lock);
        // The server decodes what was sent escaped.
        EXPECT_EQ(requestedPath, "/test file/\"Show\" 01.torrent");
    }
    EXPECT_EQ(engine.fullRequests().back().body, sampleTorrent().toStdString());

    const QString invalid =
        QStringLiteral("Invalid URL format. Expected magnet:, https://, http://, or local .torrent file.");
    for (const QString& text : {QStringLiteral("http://bad host/x.torrent"),
             QStringLiteral("http://127.0.0.1:%1/a\nb.torrent").arg(sitePort), QStringLiteral("two words")}) {
        EXPECT_EQ(runExpectingError<TorrentDaemonError>(manager->addMagnetOrRemoteTorrent(text, config)).description(),
            invalid)
            << text.toStdString();
    }
}

// A download that stalls ends with the time-out text the feed service and the updater give, not Qt's
// "Operation canceled"; other transport failures read as they do there.
TEST_F(RemoteTorrentTest, StalledDownloadSaysTheRequestTimedOut)
{
    std::atomic<bool> release{false};
    MiniHttpServer site([&release](const HttpRequest&, HttpResponse& res) {
        // Held far past the transfer time-out, until the test ends.
        for (int i = 0; i < 12000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content(sampleTorrent().toStdString(), "application/x-bittorrent");
    });
    const int sitePort = site.bind(0);
    ASSERT_NE(sitePort, 0);
    ScriptedEngine engine(temp.filePath("engine"));
    timeouts.remoteTorrentMs = 500;
    auto manager = makeManager(engine);

    const TransportError stalled = runExpectingError<TransportError>(
        manager->addMagnetOrRemoteTorrent(QStringLiteral("http://127.0.0.1:%1/stalled.torrent").arg(sitePort), config));
    release = true;
    EXPECT_EQ(stalled.description(), QStringLiteral("The request timed out."));

    // Nothing listens on a fresh free port: both paths name the refusal the same way.
    const quint16 closedPort = freeLoopbackPort();
    const QString closed = QStringLiteral("http://127.0.0.1:%1/x.torrent").arg(closedPort);
    const TransportError refused = runExpectingError<TransportError>(manager->addMagnetOrRemoteTorrent(closed, config));
    RSSAutomationService feeds;
    const TransportError feedRefused =
        runExpectingError<TransportError>(feeds.fetchCandidates(closed, QStringLiteral("Feed"), QString()));
    EXPECT_EQ(refused.description(), feedRefused.description());
    EXPECT_TRUE(engine.launches().empty());
}

// A server that sends a byte every 50 ms never reaches the transfer time-out; the whole download still
// ends by the session's resource time-out, before the engine is started.
TEST_F(RemoteTorrentTest, DrippingDownloadEndsByTheResourceTimeOut)
{
    LocalHttpServer site;
    site.dribble("/drip.torrent", 50);
    site.start();
    QTimer guard; // without the deadline the drip would go on for ever: end it with another error
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { site.stop(); });
    guard.start(15000);
    ScriptedEngine engine(temp.filePath("engine"));
    timeouts.remoteTorrentMs = 5000;
    timeouts.resourceMs = 400;
    auto manager = makeManager(engine);

    const TransportError dripped = runExpectingError<TransportError>(
        manager->addMagnetOrRemoteTorrent(site.url(QStringLiteral("/drip.torrent")), config));
    EXPECT_EQ(dripped.description(), QStringLiteral("The request timed out."));
    EXPECT_TRUE(guard.isActive());
    EXPECT_TRUE(engine.launches().empty());
}

namespace {

struct AddOutcome {
    bool ended = false;
    QString error;
};

QCoro::Task<void> recordAdd(QCoro::Task<qint64> add, AddOutcome* outcome)
{
    try {
        co_await std::move(add);
    } catch (const Error& error) {
        outcome->error = error.description();
    }
    outcome->ended = true;
}

} // namespace

// Destroying the manager while a download is still open ends the add with the manager's own stop error
// right away, instead of leaving it suspended on a reply that is deleted without finishing.
TEST_F(RemoteTorrentTest, DestroyingTheManagerMidDownloadEndsTheAdd)
{
    LocalHttpServer site;
    site.stall("/held.torrent");
    site.start();
    ScriptedEngine engine(temp.filePath("engine"));
    auto manager = makeManager(engine);

    AddOutcome outcome;
    QCoro::Task<void> add = recordAdd(manager->addMagnetOrRemoteTorrent(site.url("/held.torrent"), config), &outcome);
    ASSERT_TRUE(waitUntil([&] { return !site.requestsTo("/held.torrent").empty(); }));
    EXPECT_FALSE(outcome.ended);

    manager.reset();
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.error, QStringLiteral("The engine was stopped before it answered."));
    EXPECT_TRUE(engine.launches().empty());
}
