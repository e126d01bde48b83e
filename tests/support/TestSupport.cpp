/*
 * Reads whole files for tests and runs the current test program again under `unshare`, in a
 * network or mount namespace of its own. Two probes tell beforehand whether that can work, by
 * asking for effective user 0 and then making a trial run. Both reruns pass a gtest filter and an
 * environment variable to the child and return its exit code and output.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace fernwake::testing {

// A file that cannot be opened gives the same empty array as an empty file.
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
    // If `unshare` cannot be started, waitForFinished returns false, so a missing tool counts as
    // "no"; a refused namespace shows in the exit code.
    return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

PrivateNetworkRun rerunInPrivateNetworkWithTunnel(
    const QString& gtestFilter, const QString& insideVariable, int safetyLimitMs)
{
    // The `sh` after the script becomes $0, so the program path is $1 and the filter $2. The loop
    // waits for wg0's carrier for at most about 50 × 0.05 = 2.5 seconds, then goes on regardless.
    // `exec` puts the test program in the shell's place, so the exit code is its own.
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
    // After a timeout the child is killed and waited for again, so that exit code and output are
    // read from an ended process; `finished` stays false.
    if (!run.finished)
        process.kill();
    process.waitForFinished(5000);
    run.exitCode = process.exitCode();
    run.output = process.readAll();
    return run;
}

} // namespace fernwake::testing
