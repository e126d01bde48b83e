#pragma once

// One transfer as the engine reports it at one poll. The snapshot builds a fresh list at every poll; the
// derived members are pure functions of the fields, computed on each use.

#include "model/ParsedReleaseTitle.h"
#include "model/TransferFileItem.h"
#include "model/TransferPhase.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace fernwake {

// An aggregate: build it with designated initialisers (TransferItem{.engineID = 1, .rawName = name, ...});
// parsedRelease is not derived from rawName, its producer sets it (normally ReleaseMetadataParser::parse).
struct TransferItem {
    qint64 engineID = 0;
    QString infoHash; // 40 lower-case hex digits, or empty when the engine reported none
    QString rawName;
    ParsedReleaseTitle parsedRelease;
    TransferPhase phase = TransferPhase::initializing;
    qint64 totalBytes = 0;
    qint64 downloadedBytes = 0;
    qint64 uploadedBytes = 0;
    qint64 downloadSpeedBps = 0;
    qint64 uploadSpeedBps = 0;
    qint64 livePeers = 0;
    qint64 seeders = 0;
    qint64 seenPeers = 0;
    std::optional<QString> etaText;
    QString outputFolder;
    std::optional<QString> errorMessage;
    QList<TransferFileItem> files; // the engine's order

    // infoHash, or "engine-<engineID>" when it is empty.
    QString id() const;
    // 0...1; with no total, 1 for seeding or completed transfers and 0 otherwise.
    double progress() const;
    bool isFinished() const;
    // Uploaded over the larger of total and downloaded; 0 when both are 0 or less; no upper limit.
    double shareRatio() const;
    // Playable files in Finder order of their paths (case-insensitive, numbers by value), stable.
    QList<TransferFileItem> playableFiles() const;
    // The first included playable file, else the first playable file.
    std::optional<TransferFileItem> primaryPlayableFile() const;
    // A playable file exists, or nothing is listed yet and the name looks like a video.
    bool canWatchInGlowreel() const;
    // "magnet:?xt=urn:btih:<hash>&dn=<name>", or empty without an info-hash.
    QString magnetURI() const;
    // outputFolder with the file's relative path appended.
    QUrl localFileURL(const TransferFileItem& file) const;

    bool operator==(const TransferItem& other) const = default;
};

} // namespace fernwake
