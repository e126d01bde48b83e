/*
 * Derives the name, type and progress of one transfer file from its path and byte counts. Both
 * type checks go through the extension, which is cut from the last path component, so a dot in a
 * folder name never counts.
 */
#include "model/TransferFileItem.h"

#include <algorithm>

namespace fernwake {

QString lastPathComponent(const QString& path)
{
    // Trailing slashes do not make an empty last component, as with the platform's path rules.
    qsizetype end = path.size();
    // Stopping at one character keeps "/" from becoming empty: "///" is cut to "/", and "a/b//" to
    // "a/b".
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    const QString trimmed = path.left(end);
    if (trimmed == QStringLiteral("/"))
        return trimmed;
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

QString TransferFileItem::fileName() const
{
    return lastPathComponent(relativePath);
}

QString TransferFileItem::fileExtension() const
{
    const QString name = lastPathComponent(relativePath);
    // "Show.S01.MKV" gives "mkv"; "name." has nothing after the dot and gives none.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name that only begins with a dot (".hidden") has no extension.
    if (dot <= 0 || dot == name.size() - 1)
        return QString();
    return name.mid(dot + 1).toLower();
}

double TransferFileItem::progress() const
{
    // Also keeps the division below from having a zero divisor.
    if (length <= 0)
        return 0.0;
    return std::clamp(static_cast<double>(downloadedBytes) / static_cast<double>(length), 0.0, 1.0);
}

bool TransferFileItem::isPlayableVideoOrAudio() const
{
    // The lookup is exact, which works because fileExtension() lower-cases; the empty extension is
    // in neither set.
    return playableExtensions().contains(fileExtension());
}

bool TransferFileItem::isSubtitleFile() const
{
    return subtitleExtensions().contains(fileExtension());
}

const QSet<QString>& TransferFileItem::playableExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("mkv"), QStringLiteral("mp4"), QStringLiteral("m4v"),
        QStringLiteral("mov"), QStringLiteral("webm"), QStringLiteral("avi"), QStringLiteral("ts"),
        QStringLiteral("m2ts"), QStringLiteral("flv"), QStringLiteral("ogv"), QStringLiteral("mp3"),
        QStringLiteral("flac"), QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("wav"),
        QStringLiteral("aiff")};
    return extensions;
}

const QSet<QString>& TransferFileItem::subtitleExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral("srt"), QStringLiteral("vtt"), QStringLiteral("ass"), QStringLiteral("ssa")};
    return extensions;
}

} // namespace fernwake
