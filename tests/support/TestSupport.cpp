#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

namespace fernwake::testing {

namespace {

bool portIsFree(int type, std::uint16_t port)
{
    const int fd = ::socket(AF_INET, type, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

} // namespace

bool waitUntil(const std::function<bool()>& condition, int safetyLimitMs)
{
    QDeadlineTimer deadline(safetyLimitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

std::uint16_t freeLoopbackPort()
{
    // Ports are drawn below the kernel's ephemeral range: a port the kernel handed out for bind(0) is
    // also what it hands to the next outgoing connection of another test running in parallel. The port
    // must be free for both TCP and UDP, since the engine listens on both.
    static std::mt19937 random(static_cast<unsigned>(std::random_device{}()) ^ static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> pick(12000, 32000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = static_cast<std::uint16_t>(pick(random));
        if (portIsFree(SOCK_STREAM, port) && portIsFree(SOCK_DGRAM, port))
            return port;
    }
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool canUseNetworkNamespaces()
{
    if (geteuid() != 0)
        return false;
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("true")});
    return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

PrivateNetworkRun rerunInPrivateNetworkWithTunnel(
    const QString& gtestFilter, const QString& insideVariable, int safetyLimitMs)
{
    const QString script =
        QStringLiteral("set -e\n"
                       "ip link set lo up\n"
                       "ip link add wg0 type dummy 2>/dev/null || ip link add wg0 type veth peer name wg0p\n"
                       "ip addr add 10.9.0.2/24 dev wg0\n"
                       "if ip link show wg0p >/dev/null 2>&1; then ip link set wg0p up; fi\n"
                       "ip link set wg0 up\n"
                       "for i in $(seq 50); do ip link show wg0 | grep -q LOWER_UP && break; sleep 0.05; done\n"
                       "exec \"$1\" --gtest_filter=\"$2\"\n");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(insideVariable, QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("unshare"),
        {QStringLiteral("--net"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
            QCoreApplication::applicationFilePath(), gtestFilter});
    PrivateNetworkRun run;
    run.finished = process.waitForFinished(safetyLimitMs);
    run.exitCode = process.exitCode();
    run.output = process.readAll();
    return run;
}

bool canUsePrivateMounts()
{
    if (geteuid() != 0)
        return false;
    QProcess probe;
    probe.start(QStringLiteral("unshare"),
        {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("true")});
    return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

PrivateNetworkRun rerunInPrivateMounts(const QString& gtestFilter, const QString& insideVariable, int safetyLimitMs)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(insideVariable, QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("unshare"),
        {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
            QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + gtestFilter});
    PrivateNetworkRun run;
    run.finished = process.waitForFinished(safetyLimitMs);
    if (!run.finished)
        process.kill();
    process.waitForFinished(5000);
    run.exitCode = process.exitCode();
    run.output = process.readAll();
    return run;
}

} // namespace fernwake::testing
