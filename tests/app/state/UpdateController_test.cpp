// Update control alone, over a loopback manifest: the build number it compares with, and the silent
// launch check that only the controller's end can stop.

#include "fakes/RecordingPlatformCalls.h"
#include "state/UpdateController.h"

#include "fakes/LocalHttpServer.h"
#include "harness/RunTask.h"
#include "support/TestSupport.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fernwake {
namespace {

using testing::LocalHttpServer;

// Members are built from top to bottom and destroyed in reverse, so the service goes before the
// session it points to, and the shell before the folder that holds its store. A controller from
// make() refers back to this fixture, so a test must declare it after the fixture.
struct UpdateFixture {
    QTemporaryDir folder;
    LocalHttpServer server;
    QNetworkAccessManager session;
    AppUpdateService service{&session};
    std::shared_ptr<VirtualAppClock> clock = std::make_shared<VirtualAppClock>();
    std::shared_ptr<RecordingPlatformCalls> platform = std::make_shared<RecordingPlatformCalls>();
    ShellState shell{clock, std::make_shared<UserDefaultsStore>(folder.filePath(QStringLiteral("d.json")))};
    int shutdowns = 0;

    UpdateFixture() { server.start(); }

    // Each call builds a fresh controller over the same service, clock and shell. Passing
    // std::nullopt gives a bundle with no build number, which differs from an empty string.
    std::unique_ptr<UpdateController> make(std::optional<QString> build = QStringLiteral("40"))
    {
        UpdateController::Bundle bundle;
        bundle.shortVersion = QStringLiteral("2.0");
        bundle.version = std::move(build);
        bundle.cacheParentDirectory = folder.path();
        bundle.manifestEndpoints = {QUrl(server.url("/manifest"))};
        return std::make_unique<UpdateController>(
            service, bundle, clock, platform, shell, CancellationToken(), [this] { ++shutdowns; });
    }

    // Build 41 is newer than the default bundle's 40, while build 40 equals it and so counts as up
    // to date. The digest is 64 characters long, as SHA-256 in hex must be, but belongs to no real
    // download.
    void offer(qint64 build)
    {
        server.serve("/manifest",
            QStringLiteral(R"({"version": "2.0", "build": %1, "sha256": "%2"})")
                .arg(build)
                .arg(QString(64, QLatin1Char('a')))
                .toUtf8(),
            200, "application/json");
    }
};

TEST(UpdateController, BuildNumberIsAWholeDecimalNumberOrTheFallback)
{
    UpdateFixture f;
    // A leading sign is accepted, but a space on either side, a decimal point or a hex prefix
    // gives the fallback, 6. The text 0x28 would be 40 if the base were guessed, so that row pins
    // the parse to base ten.
    const QList<std::pair<std::optional<QString>, std::int64_t>> cases{{QStringLiteral("40"), 40},
        {QStringLiteral("+41"), 41}, {QStringLiteral("-3"), -3}, {QStringLiteral(" 40"), 6}, {QStringLiteral("40 "), 6},
        {QStringLiteral("4.0"), 6}, {QStringLiteral("0x28"), 6}, {QString(), 6}, {std::nullopt, 6}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(f.make(text)->currentBuildNumber(), expected)
            << text.value_or(QStringLiteral("<none>")).toStdString();
    EXPECT_EQ(f.make()->currentAppVersion(), QStringLiteral("2.0"));
}

TEST(UpdateController, LaunchCheckIsSilentAndEndsWithTheController)
{
    UpdateFixture f;
    f.offer(41);
    auto updates = f.make();
    updates->startLaunchCheck();
    // One millisecond short of the delay nothing may have been asked. The clock is virtual but the
    // request is real, so the result further down has to be waited for.
    f.clock->advance(std::chrono::milliseconds(UpdateController::kLaunchUpdateCheckDelayMs - 1));
    EXPECT_TRUE(f.server.requests().empty());
    f.clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(testing::waitUntil([&] { return updates->updateState().kind() == AppUpdateState::Kind::available; }));
    EXPECT_FALSE(f.shell.toastBanner());

    // A controller gone before its launch check asks for nothing.
    const auto asked = f.server.requests().size();
    // The first controller has already made its request, so the count taken above is the baseline
    // that must not grow.
    auto early = f.make();
    early->startLaunchCheck();
    early.reset();
    f.clock->advance(std::chrono::milliseconds(UpdateController::kLaunchUpdateCheckDelayMs));
    EXPECT_EQ(f.server.requests().size(), asked);
}

TEST(UpdateController, UserCheckSaysSoAndRestartWaitsForAStagedUpdate)
{
    UpdateFixture f;
    // The offered build equals the bundle's 40, so the check ends as up to date.
    f.offer(40);
    auto updates = f.make();
    testing::run(updates->checkForUpdates(true));
    EXPECT_EQ(updates->updateState(), AppUpdateState::upToDate(QStringLiteral("2.0")));
    ASSERT_TRUE(f.shell.toastBanner());
    EXPECT_EQ(f.shell.toastBanner()->message, QStringLiteral("Up to date (v2.0)."));

    // Nothing staged: neither the download nor the restart does anything.
    updates->downloadAndPrepareUpdate();
    updates->restartToUpdate();
    EXPECT_EQ(updates->updateState(), AppUpdateState::upToDate(QStringLiteral("2.0")));
    EXPECT_EQ(f.shutdowns, 0);
    EXPECT_EQ(f.platform->terminateCount, 0);
}

} // namespace
} // namespace fernwake
