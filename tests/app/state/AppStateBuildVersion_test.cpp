// The running version and build number are the build's, so a release equal to the installation is not
// offered to it, and one build later is.

#include "StateTestSupport.h"

#include "state/BuildInfo.h"

#include "fakes/LocalHttpServer.h"

using namespace fernwake;
using namespace fernwake::testing;

TEST(AppStateBuildVersion, AReleaseEqualToTheInstalledOneIsNotOffered)
{
    LocalHttpServer server;
    server.start();
    ControllerHarness h{controllerTestSetup()};
    h.manifestEndpoints = {QUrl(server.url("/api/health"))};
    // Nothing supplied by the test: the build's own version and build number.
    h.customize = [](AppStateServices& s) {
        s.bundleShortVersion.reset();
        s.bundleVersion.reset();
    };
    AppState& s = h.start(ControllerHarness::Engine::missing);
    const QString version = QStringLiteral(FERNWAKE_APP_VERSION);
    EXPECT_EQ(s.currentAppVersion(), version);
    EXPECT_EQ(s.currentBuildNumber(), FERNWAKE_APP_BUILD_NUMBER);

    auto offer = [&](qint64 build) {
        server.serve("/api/health",
            QStringLiteral(R"({"version": "%1", "build": %2, "sha256": "%3"})")
                .arg(version)
                .arg(build)
                .arg(QString(64, QLatin1Char('a')))
                .toUtf8(),
            200, "application/json");
    };
    offer(FERNWAKE_APP_BUILD_NUMBER);
    run(s.checkForUpdates(true));
    EXPECT_EQ(s.updateState(), AppUpdateState::upToDate(version)) << s.updateState().text().toStdString();

    offer(FERNWAKE_APP_BUILD_NUMBER + 1);
    run(s.checkForUpdates(true));
    EXPECT_EQ(s.updateState().kind(), AppUpdateState::Kind::available) << s.updateState().text().toStdString();
}
