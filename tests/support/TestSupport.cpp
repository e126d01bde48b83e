#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include <unistd.h>

namespace fernwake::testing {

std::uint16_t freeLoopbackPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const auto port = server.serverPort();
    server.close();
    return port;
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

} // namespace fernwake::testing
