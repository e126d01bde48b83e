#pragma once

// Builds real .torrent files (with correct piece hashes) for tests and benchmarks.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

namespace fernwake::testing {

struct TorrentFileSpec {
    QString path; // inside the torrent, "/"-separated
    QByteArray content;
};

// Two episodes and a note.
inline const QList<TorrentFileSpec> kShowFiles{
    {"Season 1/E01.mkv", QByteArray(40000, 'a')},
    {"Season 1/E02.mkv", QByteArray(30000, 'b')},
    {"notes.txt", QByteArray("hello")},
};

inline QByteArray bencodeString(const QByteArray& text)
{
    return QByteArray::number(text.size()) + ':' + text;
}

// A single-file torrent when there is one file whose path has no folder, else a multi-file one named
// `name`. Announces only to an address on this machine.
inline QByteArray makeTorrent(const QString& name, const QList<TorrentFileSpec>& files, qint64 pieceLength = 16384)
{
    QByteArray all;
    for (const TorrentFileSpec& file : files)
        all += file.content;
    QByteArray pieces;
    for (qint64 offset = 0; offset < all.size(); offset += pieceLength)
        pieces += QCryptographicHash::hash(all.mid(offset, pieceLength), QCryptographicHash::Sha1);
    if (all.isEmpty())
        pieces = QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha1);

    QByteArray info = "d";
    const bool single = files.size() == 1 && !files.front().path.contains(QLatin1Char('/'));
    if (single) {
        info += "6:lengthi" + QByteArray::number(files.front().content.size()) + "e";
    } else {
        info += "5:filesl";
        for (const TorrentFileSpec& file : files) {
            info += "d6:lengthi" + QByteArray::number(file.content.size()) + "e4:pathl";
            for (const QString& component : file.path.split(QLatin1Char('/')))
                info += bencodeString(component.toUtf8());
            info += "ee";
        }
        info += "e";
    }
    info += "4:name" + bencodeString((single ? files.front().path : name).toUtf8());
    info += "12:piece lengthi" + QByteArray::number(pieceLength) + "e";
    info += "6:pieces" + bencodeString(pieces);
    info += "e";
    return "d8:announce" + bencodeString("http://127.0.0.1:1/announce") + "4:info" + info + "e";
}

// Where the engine keeps a torrent added with this output folder: a single file in the folder itself,
// several files in a folder of the torrent's own (as makeTorrent decides between the two).
inline QString torrentFolder(const QString& outputFolder, const QString& name, const QList<TorrentFileSpec>& files)
{
    const bool single = files.size() == 1 && !files.front().path.contains(QLatin1Char('/'));
    return single ? outputFolder : outputFolder + QLatin1Char('/') + name;
}

// Writes the files at folder + path; for a multi-file torrent that folder is its torrentFolder().
inline void writeTorrentData(const QString& folder, const QList<TorrentFileSpec>& files)
{
    for (const TorrentFileSpec& file : files) {
        const QString path = folder + QLatin1Char('/') + file.path;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(file.content);
    }
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

} // namespace fernwake::testing
