#include "model/TransferItem.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace fernwake {

namespace {

// The C locale turns off numeric collation, so the Finder order falls back to English rules there.
QCollator finderCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// The characters kept by the URL query set, less "&", "=" and "+", which a magnet reader would take as
// an item separator, a key separator and a blank inside the display name.
const QByteArray kNameKeptCharacters = QByteArrayLiteral("!$'()*,;:@/?");

} // namespace

QString TransferItem::id() const
{
    if (!infoHash.isEmpty())
        return infoHash;
    return QStringLiteral("engine-") + QString::number(engineID);
}

double TransferItem::progress() const
{
    if (totalBytes <= 0)
        return phase == TransferPhase::seeding || phase == TransferPhase::completed ? 1.0 : 0.0;
    return std::clamp(static_cast<double>(downloadedBytes) / static_cast<double>(totalBytes), 0.0, 1.0);
}

bool TransferItem::isFinished() const
{
    if (totalBytes > 0 && downloadedBytes >= totalBytes)
        return true;
    return phase == TransferPhase::seeding || phase == TransferPhase::completed;
}

double TransferItem::shareRatio() const
{
    const qint64 base = std::max(totalBytes, downloadedBytes);
    if (base <= 0)
        return 0.0;
    return static_cast<double>(uploadedBytes) / static_cast<double>(base);
}

QList<TransferFileItem> TransferItem::playableFiles() const
{
    QList<TransferFileItem> playable;
    for (const auto& file : files) {
        if (file.isPlayableVideoOrAudio())
            playable.append(file);
    }
    if (playable.size() > 1) {
        const QCollator collator = finderCollator();
        std::stable_sort(playable.begin(), playable.end(), [&](const TransferFileItem& a, const TransferFileItem& b) {
            return collator.compare(a.relativePath, b.relativePath) < 0;
        });
    }
    return playable;
}

std::optional<TransferFileItem> TransferItem::primaryPlayableFile() const
{
    const QList<TransferFileItem> playable = playableFiles();
    for (const auto& file : playable) {
        if (file.isIncluded)
            return file;
    }
    if (!playable.isEmpty())
        return playable.first();
    return std::nullopt;
}

bool TransferItem::canWatchInGlowreel() const
{
    if (primaryPlayableFile())
        return true;
    return files.isEmpty() && parsedRelease.isLikelyVideo;
}

QString TransferItem::magnetURI() const
{
    if (infoHash.isEmpty())
        return QString();
    return QStringLiteral("magnet:?xt=urn:btih:") + infoHash + QStringLiteral("&dn=")
        + QString::fromLatin1(QUrl::toPercentEncoding(rawName, kNameKeptCharacters));
}

QUrl TransferItem::localFileURL(const TransferFileItem& file) const
{
    // Appended as components under the folder, never resolved as a path of its own: a relative path that
    // begins with "/" still lands inside outputFolder.
    QString folder = outputFolder;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QString relative = file.relativePath;
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    if (relative.isEmpty())
        return QUrl::fromLocalFile(folder);
    return QUrl::fromLocalFile(
        folder == QStringLiteral("/") ? folder + relative : folder + QLatin1Char('/') + relative);
}

} // namespace fernwake
