#pragma once

// How much of what a feed says is stored. Feeds are written by others: a title, a link or an error text
// may be megabytes long, and what is stored is read back whole at every start.

#include <QCryptographicHash>
#include <QString>

namespace fernwake::StoredTextBounds {

inline constexpr qsizetype maxTitleChars = 1024;
inline constexpr qsizetype maxNameChars = 512;
inline constexpr qsizetype maxErrorChars = 1024;
inline constexpr qsizetype maxURLChars = 16384;
inline constexpr qsizetype maxFolderChars = 4096;
inline constexpr qsizetype maxBadges = 32;
// A seen key longer than this is kept as its digest.
inline constexpr qsizetype maxSeenKeyChars = 128;
// Seen keys a rule keeps, oldest dropped first, unless its feed carried more at its last fetch...
inline constexpr qsizetype maxSeenKeys = 8192;
// ...and never more than this, whatever the feed carried.
inline constexpr qsizetype hardMaxSeenKeys = 65536;

// The first max UTF-16 units, never splitting a surrogate pair.
inline QString clipped(const QString& text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    qsizetype end = max;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

// The key as stored and looked up: itself, or its digest when it is long.
inline QString seenKey(const QString& key)
{
    if (key.size() <= maxSeenKeyChars)
        return key;
    return QStringLiteral("sha256:")
        + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace fernwake::StoredTextBounds
