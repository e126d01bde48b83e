#include "model/ByteFormatters.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <sys/statvfs.h>

namespace fernwake::ByteFormatters {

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
    // QString::asprintf formats in the C locale: a full stop, no grouping.
    if (unit <= 1)
        return QString::asprintf("%.0f %s", value, kUnits[unit]);
    return QString::asprintf("%.2f %s", value, kUnits[unit]);
}

QString formatSpeed(qint64 bytesPerSecond)
{
    if (bytesPerSecond <= 0)
        return QStringLiteral("0.0 KB/s");
    const double kilobytes = static_cast<double>(bytesPerSecond) / 1024.0;
    if (kilobytes < 1024.0)
        return QString::asprintf("%.1f KB/s", kilobytes);
    return QString::asprintf("%.2f MB/s", kilobytes / 1024.0);
}

QString nearestExistingPath(const QString& path)
{
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // QFileInfo::exists follows symbolic links; a dangling link still counts as something at the path.
    auto somethingAt = [](const QString& p) {
        const QFileInfo info(p);
        return info.exists() || info.isSymLink();
    };
    while (!somethingAt(current)) {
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

std::optional<QString> availableDiskSpaceText(const QString& path)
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
        return static_cast<qint64>(info.f_bfree) * static_cast<qint64>(info.f_frsize);
    };
    return availableDiskSpaceText(path, readers);
}

} // namespace fernwake::ByteFormatters
