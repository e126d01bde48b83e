/*
 * Checks the reading and comparing of release data without any network: versions and builds, the
 * manifest, the endpoint settings and the text of a checksum file. The tests pass literal input to
 * static functions and compare the results, often from a table. Unusable input gives false or an
 * empty optional instead of an exception. A bad optional key in a manifest loses only that value,
 * while a missing or unreadable version rejects the whole manifest.
 */
#include "update/AppUpdateService.h"
#include "update/UpdateEndpointSettings.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fernwake;

namespace {

std::optional<AppReleaseInfo> parse(const char* json)
{
    return AppUpdateService::parseReleaseManifest(QByteArray(json));
}

// Sixteen hex digits four times over, 64 in all, in the lower case that the parser returns.
const char* kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

} // namespace

// Parts compare as numbers, so 1.10 is above 1.9 although it sorts lower as text. Missing parts
// count as zero, a "-" or "+" suffix is ignored, and five parts are already unreadable.
TEST(ReleaseVersions, NewerVersionComparesNumericParts)
{
    const struct {
        const char* remote;
        const char* current;
        bool newer;
    } cases[] = {
        {"1.10", "1.9", true}, {"1.9", "1.10", false}, {"1.2", "1.2.0", false}, {"1.2.0", "1.2", false},
        {"2", "1.99.99.99", true}, {"1.2.3-beta", "1.2.3", false}, {"1.2.4+build.5", "1.2.3", true},
        {" v1.3 ", "V1.2", true}, {"01.2", "1.1", true}, {"1.2.3.4.5", "1.0", false}, // unreadable: never newer
        {"1.2.x", "1.0", false}, {"2.0", "1.2.3.4.5", false}, // an unreadable running version is never older
        {"", "1.0", false}, {"v", "1.0", false}, {"1..2", "1.0", false}, {"-1", "0", false}, {"+1.0", "0.1", false},
        {"99999999999999999999", "1", false}, // does not fit 64 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppUpdateService::isNewerVersion(QString::fromUtf8(c.remote), QString::fromUtf8(c.current)), c.newer)
            << c.remote << " vs " << c.current;
}

TEST(ReleaseVersions, BuildDecidesOnlyBetweenEqualVersions)
{
    const std::optional<std::int64_t> none;
    // 1.2.0 equals 1.2, so build 7 against 6 decides.
    EXPECT_TRUE(AppUpdateService::isNewerRelease("1.2.0", 7, "1.2", 6));
    EXPECT_FALSE(AppUpdateService::isNewerRelease("1.2.0", none, "1.2", 6));
    // With the versions equal, a build missing on either side means not newer.
    EXPECT_FALSE(AppUpdateService::isNewerRelease("1.2.0", 7, "1.2", none));
    EXPECT_FALSE(AppUpdateService::isNewerRelease("1.2.0", 6, "1.2", 6));
    EXPECT_FALSE(AppUpdateService::isNewerRelease("1.1", 99, "1.2", 6)); // older version, greater build
    // The lower build 1 does not hold back a higher version.
    EXPECT_TRUE(AppUpdateService::isNewerRelease("1.3", 1, "1.2", 6));
    // The suffix does not take part, so the versions are equal and 8 against 7 decides.
    EXPECT_TRUE(AppUpdateService::isNewerRelease("1.3.0-beta.1", 8, "1.3.0", 7));
    EXPECT_FALSE(AppUpdateService::isNewerRelease("1.3.0-beta.1", 7, "1.3.0", 7));
    // Between unreadable versions the builds alone decide.
    EXPECT_TRUE(AppUpdateService::isNewerRelease("x", 3, "y", 2));
}

TEST(ReleaseManifest, ReadsEveryKey)
{
    // Deliberately untidy: padded strings, a capital V, a build written as 7.0, an upper-case
    // scheme, a digest in mixed case and an unknown key. All of it must be read, and the
    // expectations hold the tidied values.
    const auto release = parse(R"({"version": " V1.3.0-beta.1 ", "build": 7.0,
        "downloadUrl": "https://cdn.example.test/F.dmg", "sha256Url": "HTTPS://cdn.example.test/sums",
        "sha256": " 0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef ",
        "releaseNotes": "  Faster.  ", "unknown": [1]})");
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, QStringLiteral("1.3.0-beta.1"));
    EXPECT_EQ(release->build, 7);
    EXPECT_EQ(release->downloadURL, QUrl(QStringLiteral("https://cdn.example.test/F.dmg")));
    // QUrl keeps the scheme in lower case, so "HTTPS" compares equal.
    EXPECT_EQ(release->sha256URL, QUrl(QStringLiteral("https://cdn.example.test/sums")));
    EXPECT_EQ(release->sha256, QString::fromLatin1(kDigest));
    EXPECT_EQ(release->releaseNotes, QStringLiteral("Faster."));
}

TEST(ReleaseManifest, DefaultsAndDroppedValues)
{
    const QString base = AppUpdateService::releaseBucketBase();
    // Each value but the version is unusable: plain http, a number for an address, a string for a
    // build, blank notes and a short digest.
    const auto release = parse(R"({"version": "2.0.1", "downloadUrl": "http://cdn.example.test/F.dmg",
        "sha256Url": 5, "build": "7", "releaseNotes": "   ", "sha256": "0123"})");
    ASSERT_TRUE(release);
    // The refused http address is replaced by one built from the bucket base and the version, as
    // if the key were absent.
    EXPECT_EQ(release->downloadURL.toString(), base + QStringLiteral("/v2.0.1/Fernwake-2.0.1.dmg"));
    EXPECT_EQ(release->sha256URL->toString(), base + QStringLiteral("/v2.0.1/SHA256SUMS.txt"));
    EXPECT_FALSE(release->build);
    EXPECT_FALSE(release->releaseNotes);
    EXPECT_FALSE(release->sha256);

    // A build has to be a whole number that fits 64 bits, so 7.5 and 1e30 are dropped. A negative
    // one is kept.
    const struct {
        const char* json;
        std::optional<std::int64_t> build;
    } builds[] = {
        {R"({"version": "1", "build": 7})", 7},
        {R"({"version": "1", "build": 7.5})", std::nullopt},
        {R"({"version": "1", "build": null})", std::nullopt},
        {R"({"version": "1", "build": -3})", -3},
        {R"({"version": "1", "build": 1e30})", std::nullopt},
    };
    // The optional is dereferenced unchecked, which holds because each row has a readable version.
    for (const auto& c : builds)
        EXPECT_EQ(parse(c.json)->build, c.build) << c.json;

    const QString upper = QString::fromLatin1(kDigest).toUpper();
    // Three near misses: 63 digits, 65 digits, and 64 characters of which the last is no hex
    // digit.
    const QString digests[] = {QString::fromLatin1(kDigest).left(63), QString::fromLatin1(kDigest) + QLatin1Char('0'),
        QString::fromLatin1(kDigest).left(63) + QLatin1Char('g')};
    EXPECT_EQ(parse(QStringLiteral(R"({"version":"1","sha256":"%1"})").arg(upper).toUtf8())->sha256,
        QString::fromLatin1(kDigest));
    for (const QString& digest : digests)
        EXPECT_FALSE(parse(QStringLiteral(R"({"version":"1","sha256":"%1"})").arg(digest).toUtf8())->sha256)
            << digest.toStdString();
}

TEST(ReleaseManifest, RejectsWhatIsNotAManifest)
{
    // A version given as the number 1.2 is refused like a missing one; it has to be a string.
    for (const char* json : {"<html>Service</html>", "[]", "{}", R"({"version": 1.2})", R"({"version": "1.2.3.4.5"})",
             R"({"version": "1.2.x"})", R"({"version": "  "})", R"({"version": "1.2 beta"})"})
        EXPECT_FALSE(parse(json)) << json;
}

TEST(ReleaseManifest, BucketBaseComesFromTheSettings)
{
    // An ini file in a temporary directory keeps the test away from the user's own settings.
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    EXPECT_EQ(UpdateEndpointSettings::fromSettings(settings), UpdateEndpointSettings());
    // Both trailing slashes must go, since the addresses built on this base add their own, as in
    // "/v2.0.1/".
    settings.setValue(QStringLiteral("releaseBucketBase"), QStringLiteral("https://mirror.example.test/r//"));
    settings.setValue(QStringLiteral("primaryManifestEndpoint"), QStringLiteral("  "));
    const auto read = UpdateEndpointSettings::fromSettings(settings);
    EXPECT_EQ(read.releaseBucketBase, QStringLiteral("https://mirror.example.test/r"));
    // A value of blanks counts as not set, so the default stays.
    EXPECT_EQ(read.primaryManifestEndpoint, UpdateEndpointSettings().primaryManifestEndpoint);
    EXPECT_EQ(AppUpdateService::manifestEndpoints().size(), 2);
}

TEST(ChecksumFile, FirstValidDigestOfAnyLine)
{
    const QString d1 = QString::fromLatin1(kDigest);
    const QString d2 = QString(64, QLatin1Char('e'));
    // A digest counts only as the first word of its line, and lines without one are skipped. Tabs,
    // CRLF and the Unicode breaks U+2028 and U+0085 are understood, so d2 between those two stands
    // on a line of its own.
    const struct {
        QString text;
        std::optional<QString> digest;
    } cases[] = {
        {d1 + QStringLiteral("  Fernwake-1.2.dmg\n"), d1},
        {QStringLiteral("\n\n  \t") + d1.toUpper() + QStringLiteral("\tother.zip\r\n"), d1},
        {QStringLiteral("garbage line\n") + d2 + QStringLiteral(" a\n") + d1 + QStringLiteral(" b\n"), d2},
        {QStringLiteral("SHA256 (Fernwake-1.2.dmg) = ") + d1 + QLatin1Char('\n'), std::nullopt}, // tagged form
        {QStringLiteral("x") + QChar(0x2028) + d2 + QChar(0x85) + QStringLiteral("y"), d2},
        {d1.left(63) + QStringLiteral(" f"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppUpdateService::parseSHA256Sums(c.text), c.digest) << c.text.toStdString();
}
