#pragma once

// The one way the application writes a file of its own and reads one back.
//
// Writing goes to a new file beside the target, which is written out, flushed, checked, synced, renamed
// over the target and followed by a sync of the folder; any failure removes the new file and leaves the
// old one whole. QSaveFile is not used: with Qt 6.4 a write that fails on a full disk can surface only
// inside commit(), which then still renames an empty file over the target.
//
// Reading opens without blocking, takes only regular files (a FIFO would block, a device could stream
// for ever) and stops at a cap.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace fernwake {

class AtomicFile {
public:
    // Replaces path with bytes; nullopt on success, else the reason (with the system's message).
    static std::optional<QString> write(const QString& path, const QByteArray& bytes,
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    struct ReadResult {
        enum class Status { ok, missing, notRegular, tooLarge, unreadable };
        Status status = Status::missing;
        QByteArray bytes;
        // The reason, for anything but ok and missing.
        QString error;
        bool ok() const noexcept { return status == Status::ok; }
    };

    // The whole of path when it is a regular file (symbolic links followed) of at most maxBytes.
    static ReadResult read(const QString& path, qint64 maxBytes);
};

} // namespace fernwake
