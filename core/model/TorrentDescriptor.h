#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>

namespace fernwake {

// The metadata of a .torrent file: info-hash, name, sizes, files, trackers and web seeds. Strict about
// the bencoding, lenient about optional keys: unusable optional entries are skipped without a report.
class TorrentDescriptor {
public:
    struct FileEntry {
        // Components joined by "/"; never absolute, never holding "." or ".." components or NUL bytes.
        QString relativePath;
        // Size in bytes, never negative.
        qint64 length = 0;

        bool operator==(const FileEntry& other) const = default;
    };

    // Throws BencodeError: every error of the bencode reader unchanged, and invalidSyntax for a file
    // without an "info" dictionary, without a usable "length" or "files", or whose file lengths overflow.
    static TorrentDescriptor parse(QByteArrayView bytes);

    // SHA-1 of the exact bytes of the top-level "info" value, as 40 lower-case hexadecimal digits.
    const QString& infoHash() const { return m_infoHash; }
    const QString& name() const { return m_name; }
    // 0 when missing or not an integer; taken as it stands otherwise.
    qint64 pieceLength() const { return m_pieceLength; }
    qint64 totalLength() const { return m_totalLength; }
    const QList<FileEntry>& files() const { return m_files; }
    // Without duplicates, in order of first appearance.
    const QStringList& trackers() const { return m_trackers; }
    const QList<QUrl>& webSeeds() const { return m_webSeeds; }

    bool operator==(const TorrentDescriptor& other) const = default;

private:
    TorrentDescriptor() = default;

    QString m_infoHash;
    QString m_name;
    qint64 m_pieceLength = 0;
    qint64 m_totalLength = 0;
    QList<FileEntry> m_files;
    QStringList m_trackers;
    QList<QUrl> m_webSeeds;
};

} // namespace fernwake

Q_DECLARE_TYPEINFO(fernwake::TorrentDescriptor::FileEntry, Q_RELOCATABLE_TYPE);
