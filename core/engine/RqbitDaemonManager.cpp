#include "engine/RqbitDaemonManager.h"

#include "engine/BinaryHelperLocator.h"
#include "engine/NetworkAndMemoryInspector.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QFile>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTimer>

#include <chrono>
#include <mutex>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace fernwake {

namespace {

// A zombie answers kill(pid, 0) until it is reaped, but it no longer runs.
bool processIsAlive(qint64 pid)
{
    if (pid < 1)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return true;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}

// The engine session keeps nothing between requests: no cookies are sent or stored.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// The engine on 127.0.0.1 is never reached through a proxy; other hosts follow the system's settings.
class LoopbackDirectProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString host = query.peerHostName();
        if (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1"))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

} // namespace

// The second, lock-protected reference to the engine process, so that termination can stop it without
// entering the coroutines' world. Holds the process identifier: QProcess itself belongs to the main
// thread.
class RqbitDaemonManager::SyncDaemonBox {
public:
    void store(qint64 pid)
    {
        std::lock_guard guard(m_lock);
        m_pid = pid;
    }

    // Forgets the process if it is still the stored one (it ended by itself or failed to start).
    void clearIf(qint64 pid)
    {
        std::lock_guard guard(m_lock);
        if (m_pid == pid)
            m_pid.reset();
    }

    void terminateNow()
    {
        std::optional<qint64> taken;
        {
            std::lock_guard guard(m_lock);
            taken.swap(m_pid);
        }
        if (!taken)
            return;
        const qint64 pid = *taken;
        if (processIsAlive(pid))
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        if (pid < 1)
            return;
        for (int sleeps = 0; processIsAlive(pid); ++sleeps) {
            if (sleeps == 12) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                break;
            }
            ::usleep(10'000);
        }
    }

    std::optional<qint64> storedPID()
    {
        std::lock_guard guard(m_lock);
        return m_pid;
    }

private:
    std::mutex m_lock;
    std::optional<qint64> m_pid;
};

RqbitDaemonManager::RqbitDaemonManager(
    std::optional<QString> persistenceDirectory, InterfaceProvider interfaceProvider, QObject* parent)
    : QObject(parent)
    , m_syncBox(std::make_shared<SyncDaemonBox>())
{
    m_session = new QNetworkAccessManager(this);
    m_session->setCookieJar(new NoCookieJar(m_session));
    m_session->setCache(nullptr);
    m_session->setProxyFactory(new LoopbackDirectProxyFactory);
    m_session->setTransferTimeout(kRequestTimeoutMs);
    m_session->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_engineClient = new EngineHttpClient(kResourceTimeoutMs, this);

    m_interfaceProvider = interfaceProvider
        ? std::move(interfaceProvider)
        : InterfaceProvider([] { return NetworkAndMemoryInspector::activeNetworkInterfaces(); });
    m_persistenceDirectory = persistenceDirectory ? *persistenceDirectory : defaultPersistenceDirectory();
    m_binaryLocator = [] { return BinaryHelperLocator::findRqbit(); };
    m_bootstrapTrackers = defaultBootstrapTrackers();
}

RqbitDaemonManager::~RqbitDaemonManager()
{
    m_syncBox->terminateNow();
    const auto children = findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly);
    for (QProcess* child : children) {
        if (child->state() == QProcess::NotRunning)
            continue;
        child->terminate();
        if (!child->waitForFinished(200)) {
            child->kill();
            child->waitForFinished(1000);
        }
    }
}

void RqbitDaemonManager::setBinaryLocator(BinaryLocator locator)
{
    m_binaryLocator = locator ? std::move(locator) : BinaryLocator([] { return BinaryHelperLocator::findRqbit(); });
}

void RqbitDaemonManager::setBootstrapTrackers(QStringList trackers)
{
    m_bootstrapTrackers = std::move(trackers);
}

bool RqbitDaemonManager::engineIsRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

void RqbitDaemonManager::retire(QProcess* process)
{
    if (!process)
        return;
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Deleting a running QProcess kills it at once; let it finish saving after SIGTERM instead.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
}

void RqbitDaemonManager::stopProcess()
{
    m_syncBox->terminateNow();
    if (engineIsRunning())
        m_process->terminate();
    retire(m_process.data());
    m_process = nullptr;
    m_apiPort.reset();
    m_activeBoundAddress.reset();
    m_engineClient->closeIdleConnections();
}

void RqbitDaemonManager::shutdownSync()
{
    m_syncBox->terminateNow();
}

void RqbitDaemonManager::shutdown()
{
    stopProcess();
    m_detailCache.clear();
}

void RqbitDaemonManager::hibernateForIdle()
{
    stopProcess();
}

std::optional<qint32> RqbitDaemonManager::currentPID() const
{
    if (!engineIsRunning())
        return std::nullopt;
    const qint64 pid = m_process->processId();
    if (pid <= 0)
        return std::nullopt;
    return static_cast<qint32>(pid);
}

std::optional<quint16> RqbitDaemonManager::currentAPIPort() const
{
    if (!engineIsRunning())
        return std::nullopt;
    return m_apiPort;
}

bool RqbitDaemonManager::isHelperInstalled() const
{
    return m_binaryLocator().has_value();
}

VPNTunnelLockStatus RqbitDaemonManager::enforceVPNKillSwitch(const EngineConfiguration& config)
{
    const VPNTunnelLockStatus status =
        NetworkAndMemoryInspector::evaluateVPNStatus(config.bindNetworkInterface, m_interfaceProvider());
    if (status.isFrozen() && m_process)
        hibernateForIdle();
    return status;
}

QCoro::Task<quint16> RqbitDaemonManager::restart(EngineConfiguration config)
{
    shutdown();
    co_await QCoro::sleepFor(std::chrono::milliseconds(kRestartPauseMs));
    co_return co_await ensureRunning(std::move(config));
}

QCoro::Task<quint16> RqbitDaemonManager::ensureRunning(EngineConfiguration config)
{
    for (;;) {
        std::optional<NetworkInterfaceOption> bound;
        std::optional<QString> boundAddress;
        if (!config.bindNetworkInterface.isEmpty()) {
            const QList<NetworkInterfaceOption> interfaces = m_interfaceProvider();
            for (const NetworkInterfaceOption& option : interfaces) {
                if (option.name == config.bindNetworkInterface) {
                    bound = option;
                    break;
                }
            }
            if (!bound) {
                if (m_process)
                    hibernateForIdle();
                throw TorrentDaemonError::vpnInterfaceUnavailable(config.bindNetworkInterface);
            }
            boundAddress = bound->addressSummary;
        }

        // A request that arrives while an engine is starting waits for that launch rather than
        // pinging an engine that is not up yet and relaunching it.
        if (m_launching) {
            co_await qCoro(this, &RqbitDaemonManager::launchSettled);
            continue;
        }

        if (m_apiPort && engineIsRunning() && m_activeConfig == config && m_activeBoundAddress == boundAddress) {
            const quint16 port = *m_apiPort;
            if (co_await ping(port))
                co_return port;
            if (m_launching)
                continue;
        }
        co_return co_await launchEngine(std::move(config), std::move(bound));
    }
}

QCoro::Task<quint16> RqbitDaemonManager::launchEngine(
    EngineConfiguration config, std::optional<NetworkInterfaceOption> bound)
{
    m_launching = true;
    struct LaunchGuard {
        RqbitDaemonManager* manager;
        ~LaunchGuard()
        {
            manager->m_launching = false;
            QMetaObject::invokeMethod(manager, &RqbitDaemonManager::launchSettled, Qt::QueuedConnection);
        }
    } guard{this};

    if (m_process)
        hibernateForIdle();

    const std::optional<QString> executable = m_binaryLocator();
    if (!executable)
        throw TorrentDaemonError::helperBinaryMissing();

    const QString trackersFile = prepareLaunchEnvironment(config, m_persistenceDirectory, m_bootstrapTrackers);

    const quint16 port = allocateLoopbackPort();
    const qint64 peerPort = resolveAvailableListenPort(config.listenPort);
    const auto power = NetworkAndMemoryInspector::currentPowerState();
    const bool lowPowerOrBattery = power.isLowPowerMode || power.onBattery;

    const QStringList arguments = buildDaemonArguments(config, port, peerPort, trackersFile, m_persistenceDirectory,
        config.defaultDownloadFolder, bound, lowPowerOrBattery);

    auto* process = new QProcess(this);
    process->setProgram(*executable);
    process->setArguments(arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Standard input stays the application's own rather than a pipe that nobody writes to.
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    const pid_t parentPID = ::getpid();
    process->setChildProcessModifier([parentPID] {
        // The engine never outlives the application, even when the application is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parentPID)
            ::_exit(1);
    });
    process->start(QIODevice::NotOpen);
    if (!process->waitForStarted()) {
        const QString message = process->errorString();
        process->deleteLater();
        throw TorrentDaemonError::startupFailed(message);
    }

    const qint64 pid = process->processId();
    m_process = process;
    m_apiPort = port;
    m_activeConfig = config;
    m_activeBoundAddress = bound ? std::optional<QString>(bound->addressSummary) : std::nullopt;
    m_syncBox->store(pid);
    std::weak_ptr<SyncDaemonBox> box = m_syncBox;
    connect(process, &QProcess::finished, this, [box, pid] {
        if (auto strong = box.lock())
            strong->clearIf(pid);
    });

    QPointer<QProcess> launched = process;
    for (int counter = 0;; ++counter) {
        if (!launched || launched->state() == QProcess::NotRunning) {
            const int status = launched ? launched->exitCode() : -1;
            if (m_process == launched) {
                m_process = nullptr;
                m_apiPort.reset();
            }
            m_syncBox->clearIf(pid);
            retire(launched.data());
            throw TorrentDaemonError::startupFailed(
                QStringLiteral("Helper exited with status %1. Check port %2 or proxy/VPN settings.")
                    .arg(status)
                    .arg(config.listenPort));
        }
        if (co_await ping(port))
            co_return port;
        co_await QCoro::sleepFor(std::chrono::milliseconds(kReadinessPauseMs));
        if (counter == kReadinessPingLimit - 1) {
            shutdown();
            throw TorrentDaemonError::startupFailed(
                QStringLiteral("Timed out waiting for local engine HTTP API on 127.0.0.1:%1.").arg(port));
        }
    }
}

QCoro::Task<bool> RqbitDaemonManager::ping(quint16 port)
{
    const HttpResult result =
        co_await finish(send("GET", engineRequest(port, QStringLiteral("/stats"), kPingTimeoutMs)));
    co_return result.isHttpReply&& result.status >= 200 && result.status <= 299;
}

EngineHttpClient::Request RqbitDaemonManager::engineRequest(quint16 port, const QString& pathAndQuery, int timeoutMs)
{
    EngineHttpClient::Request request;
    request.port = port;
    request.target = pathAndQuery.toUtf8();
    request.timeoutMs = timeoutMs;
    return request;
}

EngineHttpClient::Call* RqbitDaemonManager::send(
    const QByteArray& verb, EngineHttpClient::Request request, const QByteArray& body)
{
    request.method = verb;
    if (!body.isEmpty())
        request.body = body;
    return m_engineClient->start(std::move(request));
}

QNetworkReply* RqbitDaemonManager::send(const QByteArray& verb, const QNetworkRequest& request, const QByteArray& body)
{
    QNetworkReply* reply = nullptr;
    if (verb == "POST" && body.isEmpty()) {
        // An empty POST still states its length: HTTP servers may refuse a POST without framing.
        QNetworkRequest framed = request;
        framed.setHeader(QNetworkRequest::ContentLengthHeader, 0);
        reply = m_session->sendCustomRequest(framed, verb, QByteArray());
    } else if (body.isEmpty()) {
        reply = m_session->sendCustomRequest(request, verb);
    } else {
        reply = m_session->sendCustomRequest(request, verb, body);
    }
    auto* resourceTimer = new QTimer(reply);
    resourceTimer->setSingleShot(true);
    connect(resourceTimer, &QTimer::timeout, reply, &QNetworkReply::abort);
    resourceTimer->start(kResourceTimeoutMs);
    return reply;
}

bool RqbitDaemonManager::isTransportFailure(QNetworkReply* reply)
{
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return true;
    // Codes below 200 are connection, TLS and proxy failures; the 2xx-4xx ranges describe HTTP replies.
    const int error = reply->error();
    return error > 0 && error < 200;
}

QCoro::Task<RqbitDaemonManager::HttpResult> RqbitDaemonManager::finish(EngineHttpClient::Call* call)
{
    return EngineHttpClient::finish(call);
}

} // namespace fernwake
