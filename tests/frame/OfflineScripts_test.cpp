// With every package of scripts/packages.txt installed, the commands a user and CI run (scripts/run,
// scripts/test) must not reach the network: they install nothing, and the build fetches nothing.

#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fernwake::testing;

namespace {

QString repositoryRoot()
{
    return QDir::cleanPath(QStringLiteral(FERNWAKE_TEST_SOURCE_DIR "/../.."));
}

// Stand-ins for every program that could fetch something; each call is recorded in calls.log.
QString makeNetworkStubs(const QTemporaryDir& dir)
{
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    for (const char* name : {"apt-get", "apt", "sudo", "curl", "wget", "git", "pip", "pip3"}) {
        const QString path = bin + QLatin1Char('/') + QLatin1String(name);
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly))
            return {};
        script.write(
            "#!/bin/sh\necho \"$0 $*\" >> \"" + dir.filePath(QStringLiteral("calls.log")).toUtf8() + "\"\nexit 1\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return bin;
}

struct Outcome {
    int exitCode = -1;
    QByteArray output;
};

Outcome runScript(const QString& program, const QStringList& arguments, const QString& stubs)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), stubs + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

} // namespace

TEST(OfflineScripts, InstallDepsDoesNothingWhenEverythingIsInstalled)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString stubs = makeNetworkStubs(dir);
    ASSERT_FALSE(stubs.isEmpty());

    const Outcome outcome = runScript(repositoryRoot() + QStringLiteral("/scripts/install-deps"), {}, stubs);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    // Anything it wanted to install is named in its output: a package name that dpkg never reports
    // installed (a virtual one) makes it call apt-get on every run.
    EXPECT_TRUE(outcome.output.isEmpty()) << outcome.output.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("calls.log"))))
        << readFile(dir.filePath(QStringLiteral("calls.log"))).toStdString();
}

TEST(OfflineScripts, NoBuildFileOrScriptFetchesAnything)
{
    // The ways a CMake build or a script could download: none may appear outside install-deps, whose
    // apt-get only runs for a missing package (above).
    const QRegularExpression fetching(
        QStringLiteral(
            R"((FetchContent|ExternalProject_Add|file\s*\(\s*DOWNLOAD|\bcurl\b|\bwget\b|\bapt-get\b|\bpip3?\s+install|git\s+clone))"),
        QRegularExpression::CaseInsensitiveOption);
    const QString root = repositoryRoot();
    QStringList files{root + QStringLiteral("/CMakeLists.txt")};
    for (const QString& folder : {QStringLiteral("core"), QStringLiteral("app"), QStringLiteral("helper"),
             QStringLiteral("tests"), QStringLiteral("bench"), QStringLiteral("fuzz")}) {
        QDirIterator it(root + QLatin1Char('/') + folder, {QStringLiteral("CMakeLists.txt"), QStringLiteral("*.cmake")},
            QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    QDirIterator scripts(root + QStringLiteral("/scripts"), QDir::Files);
    while (scripts.hasNext()) {
        const QString path = scripts.next();
        if (!path.endsWith(QLatin1String("/install-deps")) && !path.endsWith(QLatin1String("/packages.txt")))
            files.append(path);
    }
    for (const QString& path : std::as_const(files)) {
        const QString text = QString::fromUtf8(readFile(path));
        const auto match = fetching.match(text);
        EXPECT_FALSE(match.hasMatch()) << path.toStdString() << ": " << match.captured(0).toStdString();
    }
}

TEST(OfflineScripts, ConfiguringABuildWorksWithoutANetwork)
{
    if (!canUseNetworkNamespaces())
        GTEST_SKIP() << "no network namespaces here";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString stubs = makeNetworkStubs(dir);
    // A private network namespace has only a loopback interface that is down: nothing can be reached.
    const Outcome outcome = runScript(QStringLiteral("unshare"),
        {QStringLiteral("--net"), QStringLiteral("cmake"), QStringLiteral("-S"), repositoryRoot(), QStringLiteral("-B"),
            dir.filePath(QStringLiteral("build")), QStringLiteral("-G"), QStringLiteral("Ninja"),
            QStringLiteral("-DFERNWAKE_TESTS=OFF"), QStringLiteral("-DFERNWAKE_BENCH=OFF")},
        stubs);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("calls.log"))))
        << readFile(dir.filePath(QStringLiteral("calls.log"))).toStdString();
}
