// A .torrent given as a path or a file: link is read without blocking and without flooding memory: a
// FIFO is refused at once instead of waiting for a writer, a device instead of streaming, a huge file
// with the bencode reader's own error.

#include "engine/RqbitDaemonManager.h"
#include "model/BencodeError.h"
#include "model/Error.h"

#include "harness/RunTask.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace fernwake;
using namespace fernwake::testing;

TEST(LocalTorrentFiles, FifosDevicesAndHugeFilesAreRefusedAtOnce)
{
    QTemporaryDir temp;
    RqbitDaemonManager::Options options;
    options.persistenceDirectory = temp.filePath("session");
    options.interfaceProvider = [] { return QList<NetworkInterfaceOption>(); };
    options.binaryLocator = [] { return std::optional<QString>(); };
    options.bootstrapTrackers = QStringList();
    RqbitDaemonManager manager(options);
    EngineConfiguration config;
    config.defaultDownloadFolder = temp.filePath("downloads");

    const QString fifo = temp.filePath("pipe.torrent");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = temp.filePath("zero.torrent");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString huge = temp.filePath("huge.torrent");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(1) << 32)); // sparse
    }

    // Should a reader block on the FIFO, this opens its other end after a while so the test ends and
    // fails instead of hanging.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });

    for (const QString& path : {fifo, device, QStringLiteral("/dev/zero")}) {
        for (const bool asLink : {false, true}) {
            QElapsedTimer timer;
            timer.start();
            try {
                if (asLink)
                    run(manager.addMagnetOrRemoteTorrent(QUrl::fromLocalFile(path).toString(), config, {}, {}));
                else
                    run(manager.addLocalTorrentFile(path, config, {}, {}));
                ADD_FAILURE() << "accepted " << path.toStdString();
            } catch (const FileSystemError& error) {
                EXPECT_TRUE(error.description().contains("not a regular file")) << error.description().toStdString();
            } catch (const std::exception& error) {
                ADD_FAILURE() << path.toStdString() << ": " << error.what();
            }
            EXPECT_LT(timer.elapsed(), 5000) << path.toStdString();
        }
    }
    try {
        run(manager.addLocalTorrentFile(huge, config, {}, {}));
        ADD_FAILURE() << "accepted a 4 GiB file";
    } catch (const BencodeError& error) {
        EXPECT_EQ(error.kind(), BencodeError::Kind::PayloadTooLarge);
    }
    done = true;
    watchdog.join();
}
