// The release script and the build agree on the version and build number: the script takes them from
// the application folder the build laid out and refuses a release that would claim others, so an
// installation is never offered the release it runs.

#include "UpdateTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fernwake;
using namespace fernwake::testing;

TEST(ReleaseBuildInfo, MakeReleaseTakesTheApplicationsVersionAndBuildAndRefusesOthers)
{
    QTemporaryDir dir;
    const QString key = makeKeyPair(dir.path(), QStringLiteral("publisher"));
    const QString app = dir.filePath(QStringLiteral("src/Fernwake.app"));
    makeStandInApp(app, QStringLiteral("3.1"));
    writeFile(app + QStringLiteral("/share/fernwake/build-info.json"), R"({"version": "3.1", "build": 12})");

    // version and build are read only for exit code 0, so the refused cases leave them empty and
    // zero.
    struct Case {
        QStringList extra;
        int exitCode;
        QString version;
        qint64 build;
    };
    // "v3.1" counts as 3.1, and a value not given on the command line is taken from the
    // application.
    const QList<Case> cases{
        {{}, 0, "3.1", 12},
        {{"--version", "3.1", "--build", "12"}, 0, "3.1", 12},
        {{"--version", "v3.1"}, 0, "3.1", 12},
        {{"--build", "13"}, 1, {}, 0},
        {{"--version", "3.2"}, 1, {}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a folder of its own, so a manifest from an earlier case cannot satisfy a
        // later one.
        const QString out = dir.filePath(QStringLiteral("out-%1").arg(n++));
        QStringList args{makeReleaseScript(), "--app", app, "--key", key, "--out", out};
        args += c.extra;
        const ToolResult result = runTool(QStringLiteral("python3"), args);
        ASSERT_EQ(result.exitCode, c.exitCode) << c.extra.join(' ').toStdString() << result.output.toStdString();
        if (c.exitCode != 0) {
            // Python also exits with 1 on an uncaught exception, so the text has to show that the
            // mismatch was the reason.
            EXPECT_TRUE(result.output.contains("differs from the application")) << result.output.toStdString();
            continue;
        }
        QFile manifest(out + QStringLiteral("/manifest.json"));
        ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
        const QJsonObject object = QJsonDocument::fromJson(manifest.readAll()).object();
        EXPECT_EQ(object.value("version").toString(), c.version);
        // toInteger() gives 0 for a JSON string, so a build written as "12" would fail here.
        EXPECT_EQ(object.value("build").toInteger(), c.build);
    }
}

TEST(ReleaseBuildInfo, TheBuildTreesApplicationCarriesTheProjectVersionAndBuild)
{
    // The literals are joined by the preprocessor, so FERNWAKE_APP_DIR has to be defined as a
    // quoted string.
    QFile info(QStringLiteral(FERNWAKE_APP_DIR "/share/fernwake/build-info.json"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QJsonObject object = QJsonDocument::fromJson(info.readAll()).object();
    EXPECT_EQ(object.value("version").toString(), QStringLiteral(FERNWAKE_TEST_PROJECT_VERSION));
    EXPECT_EQ(object.value("build").toInteger(), FERNWAKE_TEST_BUILD_NUMBER);
}
