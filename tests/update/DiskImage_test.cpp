/*
 * Packs small archives, lets DiskImage::attach unpack them below a temporary directory, and checks
 * either the unpacked tree or the refusal. The fixture gives each test its own image path and an
 * existing, empty mount point, and detaches afterwards. Accepted images are judged by contents,
 * link targets and permission bits. Refused ones are judged by the result's ok flag, in places its
 * message, and mostly by a recursive listing that must show nothing left behind.
 */
#include "platform/DiskImage.h"

#include "UpdateTestSupport.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

// Sorted because QDirIterator promises no order. Hidden and System bring in dot files, broken
// links and special files, which a plain listing would pass over and so make a littered folder
// look empty.
QStringList listing(const QString& folder)
{
    QStringList names;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(folder).relativeFilePath(it.next()));
    names.sort();
    return names;
}

class DiskImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // directory that was never created.
        ASSERT_TRUE(dir.isValid());
        image = dir.filePath(QStringLiteral("image.dmg"));
        mountPoint = dir.filePath(QStringLiteral("stage/mnt"));
        // Creates "stage" as well as "stage/mnt", which is why the refusal test expects both in
        // its listing.
        ASSERT_TRUE(QDir().mkpath(mountPoint));
    }
    // Runs before the members are destroyed, so the image is detached before QTemporaryDir removes
    // the tree. It also runs when a test has already detached, so the mount point may be gone by
    // then.
    void TearDown() override { DiskImage::detach(mountPoint); }

    QTemporaryDir dir;
    QString image;
    QString mountPoint;
};

} // namespace

TEST_F(DiskImageTest, UnpacksReadOnlyWithLinksThatStayInside)
{
    // The values of an entry are path, file type, contents, link target, hard link flag and mode.
    // The tree mixes listed and unlisted parents on purpose.
    writeArchive(image,
        {
            {"./", AE_IFDIR, "", "", false, 0755}, {"Fernwake.app/", AE_IFDIR, "", "", false, 0755},
            {"Fernwake.app/bin/fernwake", AE_IFREG, "#!/bin/sh\n", "", false, 04755},
            {"Fernwake.app/share/deep/notes.txt", AE_IFREG, "notes"}, // parents not listed
            {"Fernwake.app/run", AE_IFLNK, "", "bin/fernwake"}, {"Fernwake.app/share/up", AE_IFLNK, "", "../bin"},
            {"Fernwake.app/same", AE_IFREG, "", "Fernwake.app/share/deep/notes.txt", true},
            {"Fernwake.app/share/", AE_IFDIR, "", "", false, 0700}, // listed after its contents
        });
    const auto result = DiskImage::attach(image, mountPoint);
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    const QString app = mountPoint + QStringLiteral("/Fernwake.app");
    EXPECT_EQ(readFile(app + QStringLiteral("/share/deep/notes.txt")), QByteArray("notes"));
    // A hard link names its target from the root of the archive, not from its own folder, and
    // reads the same bytes.
    EXPECT_EQ(readFile(app + QStringLiteral("/same")), QByteArray("notes"));
    // symLinkTarget() gives an absolute path, so the stored "bin/fernwake" is compared as resolved
    // from the folder that holds the link.
    EXPECT_EQ(QFileInfo(app + QStringLiteral("/run")).symLinkTarget(), app + QStringLiteral("/bin/fernwake"));

    struct stat st { };
    ASSERT_EQ(::lstat(QFile::encodeName(app + QStringLiteral("/bin/fernwake")).constData(), &st), 0);
    // 04755 loses 04000 and the owner's 0200, which leaves 0555.
    EXPECT_EQ(st.st_mode & 07777, 0555u); // no write bits, no set-id bit
    ASSERT_EQ(::lstat(QFile::encodeName(app + QStringLiteral("/share/deep")).constData(), &st), 0);
    // No entry lists this folder, so its mode is the one attach gives to parents it creates
    // itself.
    EXPECT_EQ(st.st_mode & 07777, 0555u);
    ASSERT_EQ(::lstat(QFile::encodeName(app + QStringLiteral("/share/deep/notes.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    ASSERT_EQ(::lstat(QFile::encodeName(app + QStringLiteral("/share")).constData(), &st), 0);
    // The listed 0700 without its write bit is 0500. The entry comes after files below the folder,
    // so its mode has to reach a folder that already exists.
    EXPECT_EQ(st.st_mode & 07777, 0500u);

    DiskImage::detach(mountPoint);
    // Detaching removes the mount point folder too, although the tree in it is read-only.
    EXPECT_FALSE(QFileInfo::exists(mountPoint));
}

TEST_F(DiskImageTest, RefusesUnsafeEntriesAndWritesNothingOutside)
{
    // Only the absolute path case aims at this file. From "stage/mnt" a relative "../outside"
    // would land in "stage/outside", which the listing of the whole directory catches.
    const std::string outside = QFile::encodeName(dir.filePath(QStringLiteral("outside"))).toStdString();
    const struct {
        const char* fault;
        std::vector<Entry> entries;
    } cases[] = {
        {"absolute path", {{outside, AE_IFREG, "x"}}},
        {"parent entry", {{"../outside", AE_IFREG, "x"}}},
        {"parent inside the name", {{"Fernwake.app/../../outside", AE_IFREG, "x"}}},
        {"absolute link", {{"Fernwake.app/l", AE_IFLNK, "", "/etc"}}},
        {"link leaving the image", {{"Fernwake.app/l", AE_IFLNK, "", "../../outside"}}},
        // Lexically inside, but "s" is the mount point itself, so "s/.." is the folder above it.
        {"link escaping through another link", {{"s", AE_IFLNK, "", "."}, {"Fernwake.app/l", AE_IFLNK, "", "../s/.."}}},
        {"link loop", {{"a", AE_IFLNK, "", "b"}, {"b", AE_IFLNK, "", "a"}}},
        {"entry behind a link", {{"d", AE_IFLNK, "", ".."}, {"d/outside", AE_IFREG, "x"}}},
        {"file over a link", {{"Fernwake.app/x", AE_IFLNK, "", "y"}, {"Fernwake.app/x", AE_IFREG, "z"}}},
        {"hard link out", {{"Fernwake.app/h", AE_IFREG, "", "../outside", true}}},
        {"hard link to an absolute path", {{"Fernwake.app/h", AE_IFREG, "", "/etc/passwd", true}}},
        {"hard link through a link",
            {{"Fernwake.app/up", AE_IFLNK, "", ".."},
                {"Fernwake.app/h", AE_IFREG, "", "Fernwake.app/up/Fernwake.app/bin/fernwake", true}}},
        {"character device", {{"Fernwake.app/null", AE_IFCHR}}},
        {"pipe", {{"Fernwake.app/fifo", AE_IFIFO}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // A good entry goes first, so a refusal has to take back what was already unpacked and not
        // just stop.
        std::vector<Entry> entries{{"Fernwake.app/bin/fernwake", AE_IFREG, "ok", "", false, 0755}};
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        writeArchive(image, entries);
        // The cases share one mount point without detaching in between, which works because a
        // refusal leaves the folder in place and empty.
        const auto result = DiskImage::attach(image, mountPoint);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.message.isEmpty());
        EXPECT_TRUE(listing(mountPoint).isEmpty()) << listing(mountPoint).join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(outside.c_str())));
        EXPECT_EQ(listing(dir.path()), QStringList({"image.dmg", "stage", "stage/mnt"}));
    }
}

TEST_F(DiskImageTest, RefusesWhatIsNotACompressedTarArchive)
{
    // Bytes that are no archive, a path that does not exist and a truncated archive must all come
    // back as a failed result.
    writeFile(image, QByteArray(4096, 'z'));
    EXPECT_FALSE(DiskImage::attach(image, mountPoint).ok);
    EXPECT_FALSE(DiskImage::attach(dir.filePath(QStringLiteral("missing.dmg")), mountPoint).ok);
    // An archive cut short mid-entry.
    writeArchive(image, {{"Fernwake.app/big", AE_IFREG, std::string(200000, 'q')}});
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    // Half the size on disk, which need not be half of the 200000 bytes the entry declares. The
    // file is closed before attach opens it.
    file.resize(whole.size() / 2);
    file.close();
    const auto result = DiskImage::attach(image, mountPoint);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(listing(mountPoint).isEmpty());
}

// An image is bounded by what an application folder can be: bytes as the entries declare them, entries
// and depth.
TEST_F(DiskImageTest, RefusesImagesPastTheLimits)
{
    // Limits small enough that each case breaks just one of them.
    DiskImage::Limits limits;
    limits.maxTotalBytes = 1000;
    limits.maxEntries = 5;
    limits.maxDepth = 4;
    std::vector<Entry> many;
    many.reserve(6);
    // Six entries of one byte each: one past maxEntries, far below maxTotalBytes.
    for (int i = 0; i < 6; ++i)
        many.push_back({"Fernwake.app/f" + std::to_string(i), AE_IFREG, "x"});
    // The two 600 byte files fit singly but add up to 1200, so the sum is what counts.
    // "Fernwake.app/a/b/c/d" has five parts against a depth of 4.
    const struct {
        const char* fault;
        std::vector<Entry> entries;
        const char* message;
    } cases[] = {
        {"bytes past the limit",
            {{"Fernwake.app/a", AE_IFREG, std::string(600, 'a')}, {"Fernwake.app/b", AE_IFREG, std::string(600, 'b')}},
            "the image unpacks to more than 1000 bytes"},
        {"entries past the limit", many, "the image holds more than 5 entries"},
        {"too deep", {{"Fernwake.app/a/b/c/d", AE_IFREG, "x"}},
            "entry \"Fernwake.app/a/b/c/d\" lies more than 4 folders deep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        writeArchive(image, c.entries);
        const auto result = DiskImage::attach(image, mountPoint, limits);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, QString::fromUtf8(c.message));
        EXPECT_TRUE(listing(mountPoint).isEmpty());
    }
    // At the limits, it unpacks.
    writeArchive(image, {{"Fernwake.app/a/b/c", AE_IFREG, std::string(1000, 'c')}});
    // Exactly 1000 bytes at exactly four path parts: both bounds are inclusive.
    EXPECT_TRUE(DiskImage::attach(image, mountPoint, limits).ok);
}
