#pragma once

// Reading the engine's replies. Lenient: a field of another JSON type counts as missing, so that no reply
// can stop a snapshot; only the answer to an add is refused when it carries no transfer identifier.

#include "model/GlobalSessionStats.h"
#include "model/TransferItem.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace fernwake {

// What the engine's detail read says of one transfer.
struct CachedTorrentDetail {
    struct FileEntry {
        qint64 index = 0;
        QString path;
        qint64 length = 0;
        bool included = true;
        bool isPadding = false;

        bool operator==(const FileEntry& other) const = default;
    };

    QString infoHash;
    QString name;
    QString outputFolder;
    QList<FileEntry> files;

    bool operator==(const CachedTorrentDetail& other) const = default;
};

// One element of the engine's transfer list.
struct TorrentListEntry {
    qint64 id = 0;
    QString infoHash;
    QString name;
    QString outputFolder;
    // The torrent's piece count, 0 until a magnet's metadata arrives; absent when the engine leaves it out.
    std::optional<qint64> totalPieces;

    bool operator==(const TorrentListEntry& other) const = default;
};

// The engine's answer to an add.
struct EngineAddResponse {
    qint64 id = 0;
    CachedTorrentDetail detail;
};

namespace engine_replies {

GlobalSessionStats parseGlobalStatsJSON(const QByteArray& data, std::optional<quint16> apiPort);
// Bytes per second, never negative.
qint64 parseSpeedDictBps(const std::optional<QJsonObject>& speed);
QList<TorrentListEntry> parseTorrentListJSON(const QByteArray& data);
std::optional<CachedTorrentDetail> parseDetailObject(const QByteArray& data, const QString& fallbackOutputFolder);
TransferItem buildTransferItem(
    qint64 id, const CachedTorrentDetail& detail, const QByteArray& statsData, const QString& defaultOutputFolder);
// Throws TorrentDaemonError when the reply is no object with an integer "id".
EngineAddResponse parseAddResponse(const QByteArray& data, const QString& defaultOutputFolder);

} // namespace engine_replies

} // namespace fernwake
