#pragma once

// The text of every byte count, speed and free-space figure. Units step by 1024 (KB, MB, GB, TB);
// numbers use a full stop and no grouping, whatever the user's locale.

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace fernwake::ByteFormatters {

// "0 B" for 0 or less; whole B and KB; MB, GB and TB with two decimals; TB is the last unit.
QString formatBytes(qint64 bytes);

// "0.0 KB/s" for 0 or less; KB/s with one decimal below 1024 KB/s, else MB/s with two.
QString formatSpeed(qint64 bytesPerSecond);

// "<size> free" for the volume holding path (the nearest existing ancestor when path does not exist
// yet), or nullopt when no figure can be read.
std::optional<QString> availableDiskSpaceText(const QString& path);

// The nearest existing path at or above path ("/" at the latest), made absolute.
QString nearestExistingPath(const QString& path);

// The choice between the two volume figures, over given readers: the space available to the user when
// it reads above 0, else the file system's free size, else nothing.
struct VolumeSpaceReaders {
    std::function<std::optional<qint64>(const QString&)> availableForUser;
    std::function<std::optional<qint64>(const QString&)> fileSystemFree;
};
std::optional<QString> availableDiskSpaceText(const QString& path, const VolumeSpaceReaders& readers);
// The readers availableDiskSpaceText(path) uses: both count only the space available to the user.
VolumeSpaceReaders systemVolumeSpaceReaders();

} // namespace fernwake::ByteFormatters
