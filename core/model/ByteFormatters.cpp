#include "model/ByteFormatters.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <sys/statvfs.h>

#include <charconv>

namespace fernwake::ByteFormatters {

namespace {

// Writes value with a fixed number of decimals as printf's "%.Nf" does in the C locale: a full stop, no
// grouping, and an exact half rounded to even (2.5 KB is "2 KB"). Qt's own formatting rounds halves up.
QString fixed(double value, int decimals)
{
    char buffer[64];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace

QString formatBytes(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("0 B");
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    constexpr int kLastUnit = 4;
    double value = static_cast<double>(bytes);
    int unit = 0;
    if (bytes >= 1024) {
        value /= 1024.0;
        unit = 1;
        while (value >= 1024.0 && unit < kLastUnit) {
            value /= 1024.0;
            ++unit;
        }
    }
    return fixed(value, unit <= 1 ? 0 : 2) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

QString formatSpeed(qint64 bytesPerSecond)
{
    if (bytesPerSecond <= 0)
        return QStringLiteral("0.0 KB/s");
    const double kilobytes = static_cast<double>(bytesPerSecond) / 1024.0;
    if (kilobytes < 1024.0)
        return fixed(kilobytes, 1) + QStringLiteral(" KB/s");
    return fixed(kilobytes / 1024.0, 2) + QStringLiteral(" MB/s");
}

QString nearestExistingPath(const QString& path)
{
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // QFileInfo::exists follows symbolic links, so a link to something missing (a folder on an unmounted
    // drive) counts as nothing there and the walk goes on to the link's parent, whose volume can be read.
    while (!QFileInfo::exists(current)) {
        if (current == QStringLiteral("/"))
            break;
        const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
        current = slash <= 0 ? QStringLiteral("/") : current.left(slash);
    }
    return current;
}

std::optional<QString> availableDiskSpaceText(const QString& path, const VolumeSpaceReaders& readers)
{
    const QString target = nearestExistingPath(path);
    if (readers.availableForUser) {
        if (const auto available = readers.availableForUser(target); available && *available > 0)
            return formatBytes(*available) + QStringLiteral(" free");
    }
    if (readers.fileSystemFree) {
        if (const auto free = readers.fileSystemFree(target))
            return formatBytes(*free) + QStringLiteral(" free");
    }
    return std::nullopt;
}

VolumeSpaceReaders systemVolumeSpaceReaders()
{
    VolumeSpaceReaders readers;
    readers.availableForUser = [](const QString& p) -> std::optional<qint64> {
        const QStorageInfo storage(p);
        if (!storage.isValid() || !storage.isReady())
            return std::nullopt;
        return storage.bytesAvailable();
    };
    readers.fileSystemFree = [](const QString& p) -> std::optional<qint64> {
        struct statvfs info { };
        if (::statvfs(QFile::encodeName(p).constData(), &info) != 0)
            return std::nullopt;
        // The blocks available to the user, not f_bfree: the blocks reserved for root are no room for
        // downloads, and counting them shows gigabytes free on a disk that is full for the user.
        return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
    };
    return readers;
}

std::optional<QString> availableDiskSpaceText(const QString& path)
{
    return availableDiskSpaceText(path, systemVolumeSpaceReaders());
}

} // namespace fernwake::ByteFormatters
