// The one writer and reader of the application's own files, against the faults a real machine has: a
// full disk and a read-only folder (in a private tmpfs of a private mount namespace), FIFOs, devices and
// files past the cap.

#include "platform/AtomicFile.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

constexpr const char* kInside = "FERNWAKE_ATOMIC_FILE_INSIDE";

// Writes a filler file until the file system has no room left.
void fillDisk(const QString& path)
{
    QFile filler(path);
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) { }
    filler.close();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(AtomicFile, ReplacesWithTheAskedModeAndNeverWritesThroughALink)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    ASSERT_EQ(AtomicFile::write(path, "one"), std::nullopt);
    ASSERT_EQ(AtomicFile::write(path, "two"), std::nullopt);
    EXPECT_EQ(readFile(path), "two");
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(dir.path()), QStringList{"settings.json"}) << "no temporary file is left behind";

    // A link at the path is replaced; the file it points to stays as it was.
    const QString elsewhere = dir.filePath("elsewhere.json");
    ASSERT_EQ(AtomicFile::write(elsewhere, "theirs"), std::nullopt);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(elsewhere, path));
    ASSERT_EQ(AtomicFile::write(path, "ours"), std::nullopt);
    EXPECT_EQ(readFile(elsewhere), "theirs");
    EXPECT_EQ(readFile(path), "ours");
    EXPECT_FALSE(QFileInfo(path).isSymLink());

    // A folder that does not exist is an error, not a crash or a stray file.
    EXPECT_TRUE(AtomicFile::write(dir.filePath("missing/x.json"), "x").has_value());
}

TEST(AtomicFile, ReadsOnlyRegularFilesWithoutBlockingAndUpToTheCap)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString toZero = dir.filePath("zero-link");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), toZero));
    const QString big = dir.filePath("big");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(1) << 30)); // sparse: nothing of it may be read
    }
    const QString small = dir.filePath("small");
    ASSERT_EQ(AtomicFile::write(small, "12345"), std::nullopt);

    using Status = AtomicFile::ReadResult::Status;
    struct Case {
        QString path;
        qint64 cap;
        Status status;
    };
    const QList<Case> cases{
        {fifo, 1024, Status::notRegular},
        {QStringLiteral("/dev/zero"), 1024, Status::notRegular},
        {toZero, 1024, Status::notRegular},
        {dir.path(), 1024, Status::notRegular},
        {big, qint64(1024) * 1024, Status::tooLarge},
        {small, 4, Status::tooLarge},
        {small, 5, Status::ok},
        {dir.filePath("absent"), 1024, Status::missing},
    };
    for (const Case& c : cases) {
        QElapsedTimer timer;
        timer.start();
        const AtomicFile::ReadResult read = AtomicFile::read(c.path, c.cap);
        EXPECT_EQ(read.status, c.status) << c.path.toStdString();
        EXPECT_LE(read.bytes.size(), c.cap) << c.path.toStdString();
        if (c.status != Status::ok && c.status != Status::missing) {
            EXPECT_FALSE(read.error.isEmpty()) << c.path.toStdString();
        }
    }
    EXPECT_EQ(AtomicFile::read(small, 5).bytes, "12345");
}

// In a private mount namespace: a tmpfs filled to the brim, then the same folder read-only.
TEST(AtomicFileInside, FullDiskAndReadOnlyFolderLeaveTheOldFileWhole)
{
    if (qEnvironmentVariableIsEmpty(kInside))
        GTEST_SKIP() << "runs inside a private mount namespace only";
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    ASSERT_EQ(::mount("fw-test", mountPoint.constData(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
    const QString path = dir.filePath("defaults.json");
    ASSERT_EQ(AtomicFile::write(path, "old settings"), std::nullopt);
    fillDisk(dir.filePath("filler"));

    // Larger than anything left: the failure shows at write or sync, never as an empty file.
    const std::optional<QString> full = AtomicFile::write(path, QByteArray(qsizetype(64) * 1024, 'n'));
    ASSERT_TRUE(full.has_value());
    EXPECT_TRUE(full->contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << full->toStdString();
    EXPECT_EQ(readFile(path), "old settings");
    EXPECT_EQ(entries(dir.path()), (QStringList{"defaults.json", "filler"}));

    ASSERT_TRUE(QFile::remove(dir.filePath("filler")));
    ASSERT_EQ(::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    const std::optional<QString> readOnly = AtomicFile::write(path, "new settings");
    ASSERT_TRUE(readOnly.has_value());
    EXPECT_TRUE(readOnly->contains(QString::fromLocal8Bit(std::strerror(EROFS)))) << readOnly->toStdString();
    EXPECT_EQ(readFile(path), "old settings");
    ::umount(mountPoint.constData());
}

TEST(AtomicFile, FaultsInAPrivateTmpfs)
{
    if (!canUsePrivateMounts())
        GTEST_SKIP() << "needs root and unshare -m for a private tmpfs";
    const PrivateNetworkRun run =
        rerunInPrivateMounts(QStringLiteral("AtomicFileInside.*"), QString::fromLatin1(kInside), 60000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.toStdString();
}
