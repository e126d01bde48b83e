/*
 * Replaces a file through a temporary neighbour and reads a file back up to a cap, both on raw
 * descriptors so that each system call's result can be checked. In write the order carries the
 * guarantee: the bytes are synced before the rename makes them visible, and the folder is synced
 * after it so that the new name lasts too. Errors travel through errno, which the helpers keep
 * intact until the message is built.
 */
#include "platform/AtomicFile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fernwake {

namespace {

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Maps the owner, group and other flags one by one; ReadOwner with WriteOwner gives 0600. The
// separate User flags of Qt are not looked at.
mode_t modeFor(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    if (permissions & QFileDevice::ReadOwner)
        mode |= S_IRUSR;
    if (permissions & QFileDevice::WriteOwner)
        mode |= S_IWUSR;
    if (permissions & QFileDevice::ExeOwner)
        mode |= S_IXUSR;
    if (permissions & QFileDevice::ReadGroup)
        mode |= S_IRGRP;
    if (permissions & QFileDevice::WriteGroup)
        mode |= S_IWGRP;
    if (permissions & QFileDevice::ExeGroup)
        mode |= S_IXGRP;
    if (permissions & QFileDevice::ReadOther)
        mode |= S_IROTH;
    if (permissions & QFileDevice::WriteOther)
        mode |= S_IWOTH;
    if (permissions & QFileDevice::ExeOther)
        mode |= S_IXOTH;
    return mode;
}

// Loops because write may take fewer bytes than offered. On false, errno holds the reason.
bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            // A write of 0 bytes sets no errno, so one is supplied here; otherwise the caller
            // would report a stale error, and retrying could loop for ever.
            errno = ENOSPC;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

std::optional<QString> AtomicFile::write(
    const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions)
{
    const QFileInfo target(path);
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    // The path is made absolute but links are not resolved, so when path is a symbolic link the
    // rename replaces the link itself and not the file it points to.
    const QByteArray finalName = QFile::encodeName(target.absoluteFilePath());
    const auto failure = [&path](const char* step, int error) {
        return QStringLiteral("Cannot write %1 (%2): %3").arg(path, QString::fromLatin1(step), systemMessage(error));
    };

    QByteArray temporaryName;
    int fd = -1;
    // The name sits in the target's folder because rename cannot cross file systems. O_EXCL
    // refuses a name that is already there, and only that error earns another try with a new
    // random part.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporaryName = folder + "/." + QFile::encodeName(target.fileName()) + '.'
            + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        fd = ::open(
            temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, modeFor(permissions));
        if (fd < 0 && errno != EEXIST)
            return failure("create", errno);
    }
    if (fd < 0)
        return failure("create", EEXIST);

    // For steps between creation and rename. errno is saved first, since close and unlink may
    // overwrite it.
    const auto abandon = [&](const char* step) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporaryName.constData());
        return failure(step, error);
    };
    // The mode asked for, whatever the umask took away at creation.
    if (::fchmod(fd, modeFor(permissions)) != 0)
        return abandon("chmod");
    if (!writeAll(fd, bytes.constData(), bytes.size()))
        return abandon("write");
    if (::fsync(fd) != 0)
        return abandon("sync");
    // Some file systems report a failed write only at close.
    const int closed = ::close(fd);
    // Tells abandon that the descriptor is gone; closing the number again could hit a file opened
    // meanwhile by another thread.
    fd = -1;
    if (closed != 0)
        return abandon("close");
    if (::rename(temporaryName.constData(), finalName.constData()) != 0)
        return abandon("rename");
    // From here on the temporary name no longer exists, so errors use failure rather than abandon.
    // A reason returned now comes with the new bytes already in the target.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return failure("sync folder", errno);
    const int synced = ::fsync(dirFd);
    const int syncError = errno;
    ::close(dirFd);
    // The new file is in place already; a folder that cannot be synced (some file systems refuse) is
    // reported so the caller does not call the change durable.
    if (synced != 0 && syncError != EINVAL && syncError != EROFS)
        return failure("sync folder", syncError);
    return std::nullopt;
}

AtomicFile::ReadResult AtomicFile::read(const QString& path, qint64 maxBytes)
{
    ReadResult result;
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK lets the open of a FIFO return at once, so that the type check below can turn it
    // down. That check uses the descriptor, so it concerns the very file that is read.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.status = errno == ENOENT ? ReadResult::Status::missing : ReadResult::Status::unreadable;
        result.error = systemMessage(errno);
        return result;
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        result.status = ReadResult::Status::unreadable;
        result.error = systemMessage(errno);
        ::close(fd);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.status = ReadResult::Status::notRegular;
        result.error = QStringLiteral("not a regular file");
        ::close(fd);
        return result;
    }
    if (info.st_size > maxBytes) {
        result.status = ReadResult::Status::tooLarge;
        result.error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        ::close(fd);
        return result;
    }
    // The size may change under us: read to the cap and one byte past it, never more.
    QByteArray bytes;
    // The spare byte lets a file of unchanged size reach its end without growing the buffer: for
    // 100 bytes the first read can fill 100 of 101 and the next returns 0.
    bytes.resize(static_cast<qsizetype>(info.st_size) + 1);
    qint64 total = 0;
    while (true) {
        if (total == bytes.size()) {
            if (total > maxBytes)
                break;
            // Growth stops at maxBytes + 1. With a cap of 1000 and a file that was 10 bytes long
            // but keeps growing, the buffer goes from 11 to 1001; once that is full, total exceeds
            // the cap and the loop ends.
            bytes.resize(static_cast<qsizetype>(std::min<qint64>(maxBytes + 1, total * 2 + 4096)));
        }
        const ssize_t got = ::read(fd, bytes.data() + total, static_cast<size_t>(bytes.size() - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.status = ReadResult::Status::unreadable;
            result.error = systemMessage(errno);
            ::close(fd);
            return result;
        }
        if (got == 0)
            break;
        total += got;
    }
    ::close(fd);
    if (total > maxBytes) {
        result.status = ReadResult::Status::tooLarge;
        result.error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        return result;
    }
    bytes.resize(static_cast<qsizetype>(total));
    result.status = ReadResult::Status::ok;
    result.bytes = std::move(bytes);
    return result;
}

} // namespace fernwake
