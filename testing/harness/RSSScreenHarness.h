#pragma once

// The RSS screen over the shared controller harness: the feed service's outside lookups pointed at a
// local HTTP server, settings stored for the loopback engine, and the screen in a window of its own.

#include "screens/rss/RSSAutomationView.h"

#include "harness/ControllerHarness.h"

#include "fakes/EngineTestSupport.h"
#include "fakes/LocalHttpServer.h"
#include "fakes/LoopbackPort.h"
#include "harness/RunTask.h"
#include "harness/Wait.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace fernwake::testing {

inline QString hashOf(const QString& key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// An RSS 2.0 feed of `count` episodes of `show` as magnet enclosures, newest first, `resolution` in each
// title.
inline QByteArray episodeFeed(const QString& show, int count, const QString& resolution = QStringLiteral("1080p"))
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Feed</title>";
    for (int i = count; i >= 1; --i) {
        const QString title = QStringLiteral("%1 S01E%2 %3").arg(show).arg(i, 2, 10, QLatin1Char('0')).arg(resolution);
        const QString url =
            QStringLiteral("magnet:?xt=urn:btih:%1&amp;dn=%2").arg(hashOf(title), QString(title).replace(' ', '+'));
        xml += "<item><title>" + title.toUtf8() + "</title><guid>" + title.toUtf8().toHex() + "</guid><enclosure url=\""
            + url.toUtf8() + "\" type=\"application/x-bittorrent\"/></item>";
    }
    return xml + "</channel></rss>";
}

class RSSScreenHarness : public ControllerHarness {
public:
    RSSScreenHarness()
    {
        server.start();
        config = baseConfig();
        storeConfig(config);
    }

    ~RSSScreenHarness() override
    {
        // The screen goes before the controller it shows, the server after the controller that asks it.
        window.reset();
        view = nullptr;
        stop();
        server.stop();
    }

    // The screen in a window of its own, shown off screen, laid out.
    RSSAutomationView& showScreen(QSize size = QSize(1020, 790))
    {
        window = std::make_unique<QWidget>();
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(size);
        view = new RSSAutomationView(*state, window.get());
        view->setGeometry(QRect(QPoint(0, 0), size));
        window->show();
        settle();
        return *view;
    }

    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        if (view)
            view->refreshNow();
    }

    LocalHttpServer server;
    EngineConfiguration config;
    std::unique_ptr<QWidget> window;
    RSSAutomationView* view = nullptr;

protected:
    void extendServices(AppStateServices& s) override
    {
        RSSEndpointSettings endpoints;
        endpoints.archiveSearchFeedTemplate = server.url(QStringLiteral("/archive?q={query}"));
        endpoints.internetArchiveHost = QStringLiteral("127.0.0.1");
        endpoints.aniListGraphQLHost = server.origin();
        endpoints.podcastDirectoryHost = server.origin();
        RSSServiceLimits limits;
        limits.requestTimeout = std::chrono::milliseconds(3000);
        limits.resourceTimeout = std::chrono::milliseconds(6000);
        limits.lookupTimeout = std::chrono::milliseconds(3000);
        s.rssService = std::make_unique<RSSAutomationService>(nullptr, endpoints, limits);
        s.defaultAnimeFeedTemplate = server.url(QStringLiteral("/anime?q={query}"));
    }
};

} // namespace fernwake::testing
