#pragma once

#include <QSet>
#include <QString>

namespace fernwake {

// One file of a transfer, as the engine numbers and reports it; identified by its index.
struct TransferFileItem {
    qint64 index = 0;
    QString relativePath; // inside the transfer's output folder, components joined by "/"
    qint64 length = 0;
    qint64 downloadedBytes = 0;
    bool isIncluded = true;

    qint64 id() const { return index; }

    // The last path component (Show/S01/E01.mkv gives E01.mkv).
    QString fileName() const;
    // After the last "." of the last component, lower-cased; empty when there is none.
    QString fileExtension() const;
    // 0 when length <= 0, else downloaded / length within 0...1.
    double progress() const;
    bool isFinished() const { return length > 0 && downloadedBytes >= length; }
    bool isPlayableVideoOrAudio() const;
    bool isSubtitleFile() const;

    // Lower-case, without the dot. Built once, read-only afterwards.
    static const QSet<QString>& playableExtensions();
    static const QSet<QString>& subtitleExtensions();

    bool operator==(const TransferFileItem& other) const = default;
};

// The last component of a relative path as the platform's path rules read it: trailing slashes are
// dropped, and a path of slashes only is the root "/" itself.
QString lastPathComponent(const QString& path);

} // namespace fernwake
