/*
 * Decides how a transfer is handed to the player and builds the links this needs. buildHandoffPlan
 * takes the first choice that works: the finished file on disk, a stream of one file, a stream of
 * the whole transfer, and last a path under the output folder. Stream choices need the engine's
 * port and fall through when no valid URL can be built. The web addresses come from the settings
 * on first use and stay fixed while the process runs.
 */
#include "engine/GlowreelBridge.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace fernwake::GlowreelBridge {

namespace {

constexpr int kMaximumSubtitleFocus = 4;

// The URL-path characters besides the unreserved ones, less "/" (and "?", "#", "[", "]", which the path
// set does not hold anyway).
const QByteArray kPathKeptCharacters = QByteArrayLiteral("!$&'()*+,;=:@");

// The URL query characters that need no escape inside a value.
const QByteArray kQueryValueKeptCharacters = QByteArrayLiteral("!$'()*,;:@/?");

// Goes through TransferItem so the path is joined by the same code as for a transfer's files.
QUrl folderWithComponent(const QString& folder, const QString& component)
{
    TransferItem holder;
    holder.outputFolder = folder;
    TransferFileItem file;
    file.relativePath = component;
    return holder.localFileURL(file);
}

} // namespace

QString glowreelBundleID()
{
    return QString::fromLatin1(kGlowreelBundleID);
}

GlowreelWebAddresses GlowreelWebAddresses::fromSettings(const QSettings& settings)
{
    GlowreelWebAddresses addresses;
    const auto overrideFrom = [&](const QString& key, QUrl& value) {
        // A missing key yields an empty URL, and a bare host name without a scheme parses as a
        // path; both have an empty host and so keep the default.
        const QUrl stored(settings.value(key).toString().trimmed(), QUrl::StrictMode);
        const QString scheme = stored.scheme().toLower();
        if (stored.isValid() && !stored.host().isEmpty()
            && (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
            value = stored;
    };
    overrideFrom(QStringLiteral("glowreelDownloadURL"), addresses.downloadURL);
    overrideFrom(QStringLiteral("glowreelWebsiteURL"), addresses.websiteURL);
    return addresses;
}

namespace {
const GlowreelWebAddresses& webAddresses()
{
    // Built on the first call, which therefore has to come after the application's QSettings names
    // are set; later changes to the settings are not seen.
    static const GlowreelWebAddresses addresses = GlowreelWebAddresses::fromSettings(QSettings());
    return addresses;
}
} // namespace

const QUrl& glowreelDownloadURL()
{
    return webAddresses().downloadURL;
}

const QUrl& glowreelWebsiteURL()
{
    return webAddresses().websiteURL;
}

std::optional<QUrl> locateGlowreelApp(const ApplicationLookup::SearchPaths& paths)
{
    if (auto entry = ApplicationLookup::findDesktopEntry(
            {glowreelBundleID(), QStringLiteral("glowreel")}, paths.desktopEntryFolders))
        return entry;
    return ApplicationLookup::findApplicationFolder(QStringLiteral("Glowreel.app"), paths.applicationFolders);
}

std::optional<QUrl> locateGlowreelApp()
{
    return locateGlowreelApp(ApplicationLookup::systemSearchPaths());
}

std::optional<QUrl> buildSequentialStreamURL(
    quint16 apiPort, qint64 engineID, qint64 fileIndex, const QString& fileName)
{
    QString name = lastPathComponent(fileName);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty())
        name = QStringLiteral("stream.mkv");
    // For example, "a b#1.mkv" becomes "a%20b%231.mkv".
    const QByteArray encoded = QUrl::toPercentEncoding(name, kPathKeptCharacters);
    // The encoded name is added after the arg calls, which would take an escape such as "%3F" for
    // their marker %3.
    const QString text =
        QStringLiteral("http://127.0.0.1:%1/torrents/%2/stream/%3/").arg(apiPort).arg(engineID).arg(fileIndex)
        + QString::fromLatin1(encoded);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

GlowreelHandoffPlan buildHandoffPlan(const TransferItem& transfer, const std::optional<TransferFileItem>& targetFile,
    std::optional<quint16> daemonAPIPort, const std::optional<QUrl>& installedGlowreelURL,
    const std::function<bool(const QString&)>& fileExistsChecker)
{
    const auto exists = fileExistsChecker
        ? fileExistsChecker
        : std::function<bool(const QString&)>([](const QString& path) { return QFileInfo::exists(path); });
    const std::optional<TransferFileItem> file = targetFile ? targetFile : transfer.primaryPlayableFile();
    const QString title = file ? lastPathComponent(file->relativePath) : transfer.parsedRelease.displayTitle;

    if (!installedGlowreelURL)
        return GlowreelHandoffPlan::glowreelNotInstalled(glowreelDownloadURL(), title);
    const QUrl& appURL = *installedGlowreelURL;

    bool tryWholeTransferStream = !file.has_value();
    if (file) {
        const QUrl localURL = transfer.localFileURL(*file);
        // Finished alone is not enough: a file that was moved or deleted since then falls through
        // to the stream.
        if ((file->isFinished() || transfer.isFinished()) && exists(localURL.toLocalFile()))
            return GlowreelHandoffPlan::openLocalFile(appURL, localURL, title);
        if (daemonAPIPort) {
            if (const auto stream =
                    buildSequentialStreamURL(*daemonAPIPort, transfer.engineID, file->index, file->relativePath)) {
                QList<int> focus{static_cast<int>(file->index)};
                for (const auto& candidate : transfer.files) {
                    // The list starts with the chosen file, so it may grow to five: with six
                    // subtitle files the loop stops after the fourth.
                    if (focus.size() > kMaximumSubtitleFocus)
                        break;
                    if (candidate.isSubtitleFile())
                        focus.append(static_cast<int>(candidate.index));
                }
                return GlowreelHandoffPlan::openLiveSequentialStream(appURL, *stream, focus, title);
            }
            // Reached only when no valid stream URL could be built for the file.
            tryWholeTransferStream = true;
        }
    }

    if (tryWholeTransferStream && daemonAPIPort) {
        // A raw name with a dot is taken to carry an extension. "Show S01" has none, so the
        // display title plus ".mkv" is used.
        const QString name = transfer.rawName.contains(QLatin1Char('.'))
            ? transfer.rawName
            : transfer.parsedRelease.displayTitle + QStringLiteral(".mkv");
        if (const auto stream = buildSequentialStreamURL(*daemonAPIPort, transfer.engineID, 0, name))
            return GlowreelHandoffPlan::openLiveSequentialStream(
                appURL, *stream, {0}, transfer.parsedRelease.displayTitle);
    }

    // Also the end for an unfinished file when no port is given. The path is not tested for
    // existence.
    return GlowreelHandoffPlan::openLocalFile(
        appURL, folderWithComponent(transfer.outputFolder, transfer.rawName), title);
}

std::optional<QUrl> buildGlowreelAddFeedURL(
    const QString& name, const QString& feedURL, const QString& filterKeywords, bool autoWatchlist)
{
    // Each value is escaped here, "%", "&", "=", "+" and "#" included, so the player reads back exactly
    // what was given (QUrlQuery would take a "%" in a value for an escape that is already there).
    const auto item = [](const char* key, const QString& value) {
        // For example, the value "R&D 50%" becomes "R%26D%2050%25".
        return QString::fromLatin1(key) + QLatin1Char('=')
            + QString::fromLatin1(QUrl::toPercentEncoding(value, kQueryValueKeptCharacters));
    };
    // An empty filter is still sent, as "filter=" with nothing after it.
    const QString query =
        QStringList{item("name", name), item("url", feedURL), item("kind", QStringLiteral("torrentRSS")),
            item("auto", autoWatchlist ? QStringLiteral("1") : QStringLiteral("0")), item("filter", filterKeywords)}
            .join(QLatin1Char('&'));
    QUrl url;
    url.setScheme(QStringLiteral("glowreel"));
    url.setHost(QStringLiteral("add-feed"));
    // The query is already escaped; strict mode makes the URL invalid on a bad character instead
    // of repairing it.
    url.setQuery(query, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace fernwake::GlowreelBridge
