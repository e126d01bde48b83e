#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace fernwake {

// What a magnet link names, read far enough to show something before the engine has the metadata.
// Callers use parse() as a gate and hand the link itself, not this record, to the engine.
class MagnetURI {
public:
    // The text trimmed at both ends; nothing when it is not a magnet link carrying a usable BitTorrent
    // info-hash (40 hexadecimal digits or 32 Base32 characters). Never throws.
    static std::optional<MagnetURI> parse(const QString& text);

    // The link as passed in, trimmed of white space and line breaks.
    const QString& rawURI() const { return m_rawURI; }
    // Exactly 40 lower-case hexadecimal digits.
    const QString& infoHash() const { return m_infoHash; }
    const std::optional<QString>& displayName() const { return m_displayName; }
    // Every "tr" value in order of appearance, duplicates included.
    const QStringList& trackers() const { return m_trackers; }
    // Every "ws" or "as" value that is an http or https URL, in order.
    const QList<QUrl>& webSeeds() const { return m_webSeeds; }

    bool operator==(const MagnetURI& other) const = default;

private:
    MagnetURI() = default;

    QString m_rawURI;
    QString m_infoHash;
    std::optional<QString> m_displayName;
    QStringList m_trackers;
    QList<QUrl> m_webSeeds;
};

} // namespace fernwake
