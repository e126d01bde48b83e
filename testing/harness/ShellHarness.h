#pragma once

// A real controller for window tests over the shared harness: the system clock unless a test asks for the
// virtual one, the engine with its default transports, and the RSS section's look-ups sent to a closed
// loopback port, never to the public services.

#include "harness/ControllerHarness.h"

#include "fakes/MiniHttpServer.h"
#include "harness/Wait.h"

#include "rss/RSSAutomationService.h"
#include "rss/RSSEndpointSettings.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace fernwake::testing {

class ShellHarness : public ControllerHarness {
public:
    ShellHarness() { clock.reset(); }
    ~ShellHarness() override { stop(); }

    EngineConfiguration localConfig() const
    {
        EngineConfiguration config = baseConfig();
        config.enableUTP = EngineConfiguration().enableUTP;
        return config;
    }

    // A clock that moves only when told (window tests); the system clock otherwise.
    bool useVirtualClock = false;
    std::unique_ptr<MiniHttpServer> manifestServer;

protected:
    void extendServices(AppStateServices& s) override
    {
        RSSEndpointSettings endpoints;
        endpoints.internetArchiveHost = QStringLiteral("http://127.0.0.1:1");
        endpoints.archiveSearchFeedTemplate = QStringLiteral("http://127.0.0.1:1/archive?q={query}");
        endpoints.aniListGraphQLHost = QStringLiteral("http://127.0.0.1:1");
        endpoints.podcastDirectoryHost = QStringLiteral("http://127.0.0.1:1");
        s.rssService = std::make_unique<RSSAutomationService>(nullptr, endpoints);
        if (!useVirtualClock)
            return;
        clock = std::make_shared<VirtualAppClock>();
        s.clock = clock;
        // A check the test runs finds this release current.
        manifestServer = std::make_unique<MiniHttpServer>([](const HttpRequest&, HttpResponse& res) {
            res.set_content(R"({"version":"1.1.2","build":6})", "application/json");
        });
        const int port = manifestServer->bind(0);
        s.manifestEndpoints = {QUrl(QStringLiteral("http://127.0.0.1:%1/api/health").arg(port))};
    }
};

} // namespace fernwake::testing
