/*
 * Checks how byte counts, speeds and free space become text, and which existing path is found for
 * a missing one. The formatter tests compare fixed numbers with exact strings, while the path
 * tests use real files and links in a temporary folder. Free space on a real volume varies, so
 * there only the ending of the text is checked; the choice between two figures is tested with
 * readers that return fixed values.
 */
#include "model/ByteFormatters.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <clocale>
#include <cstdlib>
#include <limits>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace fernwake;

TEST(ByteFormatters, FormatBytes)
{
    // The unit is picked before rounding, so 1048575 stays in KB and rounds up to 1024 KB, not
    // 1.00 MB. TB is the largest unit, and negative counts show as zero. For the halves, 2560 /
    // 1024 is 2.5 and goes down to 2, while 3584 / 1024 is 3.5 and goes up to 4.
    struct Case {
        qint64 in;
        const char* out;
    } cases[] = {{0, "0 B"}, {-5, "0 B"}, {1, "1 B"}, {1023, "1023 B"}, {1024, "1 KB"}, {1600, "2 KB"},
        {1048575, "1024 KB"}, {1048576, "1.00 MB"}, {1572864, "1.50 MB"}, {1073741824, "1.00 GB"},
        {1099511627776LL, "1.00 TB"}, {1152921504606846976LL, "1048576.00 TB"},
        {std::numeric_limits<qint64>::max(), "8388608.00 TB"},
        // Exact halves round to even, as printf does.
        {2560, "2 KB"}, {3584, "4 KB"}, {1179648, "1.12 MB"}, {1441792, "1.38 MB"}};
    for (const auto& c : cases)
        EXPECT_EQ(ByteFormatters::formatBytes(c.in), QString::fromLatin1(c.out)) << c.in;
}

TEST(ByteFormatters, FormatSpeed)
{
    // There is no unit below KB/s: 51 / 1024 is about 0.0498 and shows as 0.0. 256 / 1024 is 0.25,
    // which rounds to the even digit, 0.2.
    struct Case {
        qint64 in;
        const char* out;
    } cases[] = {{0, "0.0 KB/s"}, {-100, "0.0 KB/s"}, {51, "0.0 KB/s"}, {1024, "1.0 KB/s"}, {1048575, "1024.0 KB/s"},
        {1048576, "1.00 MB/s"}, {1572864, "1.50 MB/s"},
        // Exact halves round to even, as printf does.
        {256, "0.2 KB/s"}, {768, "0.8 KB/s"}, {1179648, "1.12 MB/s"}};
    for (const auto& c : cases)
        EXPECT_EQ(ByteFormatters::formatSpeed(c.in), QString::fromLatin1(c.out)) << c.in;
}

TEST(ByteFormatters, NumbersIgnoreTheUsersLocale)
{
    // Both the Qt and the C locale are process-wide, so they are reset at the end for later tests.
    // The checks are EXPECT because a failed ASSERT would return before that.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(ByteFormatters::formatBytes(1572864), QStringLiteral("1.50 MB"));
    EXPECT_EQ(ByteFormatters::formatSpeed(1572864), QStringLiteral("1.50 MB/s"));
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(saved);
}

TEST(ByteFormatters, WalksUpToTheNearestExistingPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).canonicalPath();
    QFile file(root + QStringLiteral("/movie.mkv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    EXPECT_EQ(ByteFormatters::nearestExistingPath(root + QStringLiteral("/not/yet/there")), root);
    EXPECT_EQ(
        ByteFormatters::nearestExistingPath(root + QStringLiteral("/movie.mkv")), root + QStringLiteral("/movie.mkv"));
    EXPECT_EQ(ByteFormatters::nearestExistingPath(QStringLiteral("/no-such-root-fernwake/a/b")), QStringLiteral("/"));

    for (const QString& p : {root + QStringLiteral("/not/yet/there"), root + QStringLiteral("/movie.mkv"),
             QStringLiteral("/no-such-root-fernwake/a/b")}) {
        const auto text = ByteFormatters::availableDiskSpaceText(p);
        ASSERT_TRUE(text.has_value()) << p.toStdString();
        EXPECT_TRUE(text->endsWith(QStringLiteral(" free"))) << text->toStdString();
    }
}

// A download folder that is a link to something missing (an unmounted drive) is walked past like a
// missing folder, so the label still shows the space of the volume that holds the link.
TEST(ByteFormatters, DanglingLinkWalksUpToItsParent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).canonicalPath();
    const QString link = root + QStringLiteral("/Downloads");
    // The link exists but its target does not, so an existence check that follows links reports it
    // as missing.
    ASSERT_TRUE(QFile::link(QStringLiteral("/no-such-volume-fernwake/Downloads"), link));

    EXPECT_EQ(ByteFormatters::nearestExistingPath(link), root);
    EXPECT_EQ(ByteFormatters::nearestExistingPath(link + QStringLiteral("/Show")), root);
    const auto text = ByteFormatters::availableDiskSpaceText(link);
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->endsWith(QStringLiteral(" free"))) << text->toStdString();
}

// Both figures leave out the blocks reserved for root: on a disk full for the user, the fallback must
// not report them as free.
TEST(ByteFormatters, FileSystemFigureCountsOnlyTheUsersSpace)
{
    // The word struct is needed because the function statvfs hides the type of the same name.
    struct statvfs info { };
    ASSERT_EQ(::statvfs("/", &info), 0);
    // f_bfree includes the blocks kept for root and f_bavail does not, so their difference times
    // f_frsize is the reserve in bytes. A fallback that counted f_bfree would be off by about the
    // whole reserve and fail the half-reserve limit below.
    const qint64 reserved = qint64(info.f_bfree - info.f_bavail) * qint64(info.f_frsize);
    if (reserved < 64 * 1024 * 1024)
        GTEST_SKIP() << "the root volume reserves too little for root to tell the figures apart";

    const ByteFormatters::VolumeSpaceReaders readers = ByteFormatters::systemVolumeSpaceReaders();
    const std::optional<qint64> forUser = readers.availableForUser(QStringLiteral("/"));
    const std::optional<qint64> fileSystem = readers.fileSystemFree(QStringLiteral("/"));
    ASSERT_TRUE(forUser && fileSystem);
    // Other programs write meanwhile, so the two reads agree only up to a margin far below the reserve.
    EXPECT_LT(std::llabs(*fileSystem - *forUser), reserved / 2);
}

TEST(ByteFormatters, ChoiceBetweenVolumeFigures)
{
    using R = std::optional<qint64>;
    // A positive user figure wins, so 2048 is shown and 9999 ignored. The second figure steps in
    // when the first is absent. A zero with no second figure beside it gives no text, not 0 B
    // free.
    struct Case {
        R available;
        R free;
        std::optional<QString> text;
    } cases[] = {{R{2048}, R{9999}, QStringLiteral("2 KB free")}, {R{0}, R{0}, QStringLiteral("0 B free")},
        {std::nullopt, R{1048576}, QStringLiteral("1.00 MB free")}, {R{0}, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt}};
    for (const auto& c : cases) {
        // Both lambdas ignore the path and hold c by reference, so the readers must not outlive
        // this pass of the loop.
        const ByteFormatters::VolumeSpaceReaders readers{
            [&](const QString&) { return c.available; }, [&](const QString&) { return c.free; }};
        EXPECT_EQ(ByteFormatters::availableDiskSpaceText(QStringLiteral("/"), readers), c.text);
    }
}
