// Reading the engine's replies: session figures, the transfer list, details, per-transfer figures and
// the answer to an add.

#include "engine/EngineReplyReaders.h"

#include "engine/TorrentDaemonError.h"
#include "model/HttpJson.h"
#include "model/ReleaseMetadataParser.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace fernwake {

namespace {

// The ends at which truncateToInt64 and saturatingAdd hold an out-of-range figure.
constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();
constexpr qint64 kInt64Min = std::numeric_limits<qint64>::min();

// A floating-point figure as a 64-bit count, truncated toward zero; out of range is held at the ends and
// NaN is 0, so that no reply can stop a snapshot.
qint64 truncateToInt64(double value)
{
    // NaN has to be caught first: it compares false with both limits below, and casting it to an
    // integer is undefined.
    if (std::isnan(value))
        return 0;
    // The literal is 2^63, one above kInt64Max, because a double cannot hold 2^63 - 1. With >= the
    // value 2^63 itself is held too; casting it would be undefined.
    if (value >= 9.2233720368547758e18)
        return kInt64Max;
    // -2^63 is exactly kInt64Min, so that value comes back unchanged and anything below it is
    // raised to it.
    if (value <= -9.2233720368547758e18)
        return kInt64Min;
    return static_cast<qint64>(value);
}

// A figure of the engine as a signed 64-bit integer: a whole number as it is, a fraction truncated
// toward zero; anything else is missing.
std::optional<qint64> numberValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Tried before the double, which cannot hold every integer above 2^53. What is left goes
    // through the truncation: 12.7 becomes 12 and -1.9 becomes -1.
    if (const std::optional<qint64> whole = json::integerValue(value))
        return whole;
    return truncateToInt64(value.toDouble());
}

// A key the object lacks reads as an undefined value, which numberValue refuses just like null or
// a string, so all of these give the fallback. The text "12" is not converted.
qint64 numberOr(const QJsonObject& object, QLatin1String key, qint64 fallback)
{
    return numberValue(object.value(key)).value_or(fallback);
}

std::optional<QString> stringValue(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QJsonObject> objectValue(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

// An array whose every element is an object; a mixed array counts as missing, as any field of another
// type does.
std::optional<QJsonArray> arrayOfObjects(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return std::nullopt;
    }
    // An empty array passes the loop and comes back as an empty array, which a caller can tell
    // from a missing one.
    return array;
}

// fromJson gives a null document for malformed text, so the isObject test refuses that as well as
// an array at the top level. An empty object {} is a valid result.
std::optional<QJsonObject> parseObject(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // Two numbers overflow only when they have the same sign, so the sign of b alone tells which
    // end was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? kInt64Max : kInt64Min;
    return sum;
}

} // namespace

// Turns one speed object into bytes per second from its readable text, or from the "mbps" number
// when that text is missing or cannot be read. No speed object at all gives 0.
qint64 engine_replies::parseSpeedDictBps(const std::optional<QJsonObject>& speed)
{
    if (!speed)
        return 0;
    const QJsonValue humanReadable = speed->value(QLatin1String("human_readable"));
    if (humanReadable.isString()) {
        const QStringList parts = humanReadable.toString().trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Number and unit must be separate words: "1.5MiB/s" is a single part and leaves the work
        // to "mbps".
        if (parts.size() >= 2) {
            bool ok = false;
            const double number = parts.at(0).toDouble(&ok);
            if (ok) {
                const QString unit = parts.at(1).toLower();
                // A unit not listed below keeps the factor 1, so "300 B/s" is 300.
                double multiplier = 1;
                // Matching the start of the lower-cased unit lets a suffix such as "/s" follow.
                // Both spellings take the 1024-based factor: "1.5 MiB/s" and "1.5 MB/s" each give
                // 1.5 * 1048576 = 1572864.
                if (unit.startsWith(QLatin1String("gib")) || unit.startsWith(QLatin1String("gb")))
                    multiplier = 1073741824.0;
                else if (unit.startsWith(QLatin1String("mib")) || unit.startsWith(QLatin1String("mb")))
                    multiplier = 1048576.0;
                else if (unit.startsWith(QLatin1String("kib")) || unit.startsWith(QLatin1String("kb")))
                    multiplier = 1024.0;
                return std::max<qint64>(0, truncateToInt64(number * multiplier));
            }
        }
    }
    const QJsonValue mbps = speed->value(QLatin1String("mbps"));
    // Read as megabits: 0.125 turns bits into bytes, and the million is decimal here, so 8 gives
    // 1000000 bytes per second.
    if (mbps.isDouble() && mbps.toDouble() > 0)
        return std::max<qint64>(0, truncateToInt64(mbps.toDouble() * 0.125 * 1'000'000.0));
    return 0;
}

// Fills the session figures one by one; a missing or mistyped figure becomes 0 and does not spoil
// the others.
GlobalSessionStats engine_replies::parseGlobalStatsJSON(const QByteArray& data, std::optional<quint16> apiPort)
{
    GlobalSessionStats stats;
    stats.apiPort = apiPort;
    const std::optional<QJsonObject> object = parseObject(data);
    if (!object) {
        // Without a readable object the port is the only sign of the engine: a known port still
        // counts as online, with the figures left at their defaults.
        stats.isDaemonOnline = apiPort.has_value();
        return stats;
    }
    stats.isDaemonOnline = true;
    // An empty object stands in for missing counters, so the reads below need no check of their
    // own and fall back to 0.
    const QJsonObject counters = objectValue(object->value(QLatin1String("counters"))).value_or(QJsonObject());
    stats.totalFetchedBytes = numberOr(counters, QLatin1String("fetched_bytes"), 0);
    stats.totalUploadedBytes = numberOr(counters, QLatin1String("uploaded_bytes"), 0);
    stats.downloadSpeedBps = parseSpeedDictBps(objectValue(object->value(QLatin1String("download_speed"))));
    stats.uploadSpeedBps = parseSpeedDictBps(objectValue(object->value(QLatin1String("upload_speed"))));
    const QJsonObject peers = objectValue(object->value(QLatin1String("peers"))).value_or(QJsonObject());
    stats.livePeers = numberOr(peers, QLatin1String("live"), 0);
    stats.liveSeeders = numberOr(peers, QLatin1String("live_seeders"), 0);
    stats.sessionSetAside = stringValue(object->value(QLatin1String("session_set_aside")));
    // An empty text counts as absent, so that the optional holds a value only when there is
    // something to tell.
    if (stats.sessionSetAside && stats.sessionSetAside->isEmpty())
        stats.sessionSetAside.reset();
    return stats;
}

// An unreadable reply and an engine without transfers both give an empty list. One element that is
// no object empties the whole list, while an object without a usable id costs just its own entry.
QList<TorrentListEntry> engine_replies::parseTorrentListJSON(const QByteArray& data)
{
    QList<TorrentListEntry> entries;
    const std::optional<QJsonObject> object = parseObject(data);
    if (!object)
        return entries;
    const std::optional<QJsonArray> torrents = arrayOfObjects(object->value(QLatin1String("torrents")));
    if (!torrents)
        return entries;
    for (const QJsonValue& element : *torrents) {
        const QJsonObject torrent = element.toObject();
        const std::optional<qint64> id = numberValue(torrent.value(QLatin1String("id")));
        if (!id)
            continue;
        TorrentListEntry entry;
        entry.id = *id;
        // Lower-cased here as in parseDetailObject, so that the hash of one transfer compares
        // equal from either reply.
        entry.infoHash = stringValue(torrent.value(QLatin1String("info_hash"))).value_or(QString()).toLower();
        entry.name =
            stringValue(torrent.value(QLatin1String("name"))).value_or(QStringLiteral("Transfer #%1").arg(*id));
        entry.outputFolder = stringValue(torrent.value(QLatin1String("output_folder"))).value_or(QString());
        entry.totalPieces = numberValue(torrent.value(QLatin1String("total_pieces")));
        entries.append(entry);
    }
    return entries;
}

// Gives nothing when the reply is no object. Any object gives a detail, whatever it lacks: the
// name gets a placeholder and the file list may stay empty.
std::optional<CachedTorrentDetail> engine_replies::parseDetailObject(
    const QByteArray& data, const QString& fallbackOutputFolder)
{
    const std::optional<QJsonObject> object = parseObject(data);
    if (!object)
        return std::nullopt;
    CachedTorrentDetail detail;
    detail.infoHash = stringValue(object->value(QLatin1String("info_hash"))).value_or(QString()).toLower();
    detail.name = stringValue(object->value(QLatin1String("name"))).value_or(QStringLiteral("Untitled Transfer"));
    // The fallback replaces a missing folder, not an empty one: "" is kept here and replaced later
    // by buildTransferItem.
    detail.outputFolder = stringValue(object->value(QLatin1String("output_folder"))).value_or(fallbackOutputFolder);

    const std::optional<QJsonArray> files = arrayOfObjects(object->value(QLatin1String("files")));
    if (!files)
        return detail;
    const QJsonArray& array = *files;
    // The position in the engine's array becomes the file's index. Padding files are counted as
    // well, since buildTransferItem looks up "file_progress" by this index; skipping them here
    // would shift the progress of the files after them.
    for (qsizetype position = 0; position < array.size(); ++position) {
        const QJsonObject file = array.at(position).toObject();
        CachedTorrentDetail::FileEntry entry;
        entry.index = position;

        QStringList components;
        bool componentsUsable = false;
        const QJsonValue componentsValue = file.value(QLatin1String("components"));
        if (componentsValue.isArray()) {
            componentsUsable = true;
            for (const QJsonValue& component : componentsValue.toArray()) {
                if (!component.isString()) {
                    // One element that is no text gives up the whole path, since joining the
                    // others would name a different file.
                    componentsUsable = false;
                    break;
                }
                components.append(component.toString());
            }
        }
        // ["Show", "S01", "a.mkv"] becomes "Show/S01/a.mkv". An empty or unusable array falls back
        // to "name", and without that the third file is called "file_2".
        if (componentsUsable && !components.isEmpty())
            entry.path = components.join(QLatin1Char('/'));
        else
            entry.path =
                stringValue(file.value(QLatin1String("name"))).value_or(QStringLiteral("file_%1").arg(position));

        entry.length = numberOr(file, QLatin1String("length"), 0);
        const QJsonValue included = file.value(QLatin1String("included"));
        // Without a true or false from the engine the file counts as selected.
        entry.included = included.isBool() ? included.toBool() : true;
        const QJsonObject attributes = objectValue(file.value(QLatin1String("attributes"))).value_or(QJsonObject());
        const QJsonValue padding = attributes.value(QLatin1String("padding"));
        // Padding needs an explicit true, so a file with a missing or odd flag stays visible.
        entry.isPadding = padding.isBool() && padding.toBool();
        detail.files.append(entry);
    }
    return detail;
}

// Joins a transfer's detail with its current figures into one item. Unreadable figures do not fail
// the build: they read as an empty object, which gives the state "initializing" and zero speeds,
// peers and progress.
TransferItem engine_replies::buildTransferItem(
    qint64 id, const CachedTorrentDetail& detail, const QByteArray& statsData, const QString& defaultOutputFolder)
{
    const QJsonObject stats = parseObject(statsData).value_or(QJsonObject());

    const QString state =
        stringValue(stats.value(QLatin1String("state"))).value_or(QStringLiteral("initializing")).toLower();
    const QJsonValue finishedValue = stats.value(QLatin1String("finished"));
    const bool finished = finishedValue.isBool() && finishedValue.toBool();
    // The engine holds a pause asked for while a transfer initializes (a magnet waiting for its
    // metadata may wait for ever) and applies it once ready: to the user it is paused already, and it
    // must not keep the poll fast and the engine awake.
    const QJsonValue initializingPausedValue = stats.value(QLatin1String("initializing_paused"));
    const bool initializingPaused = initializingPausedValue.isBool() && initializingPausedValue.toBool();

    // The sum of the file lengths, padding and unselected files included, serves when
    // "total_bytes" is missing. The lengths come from the engine, so adding them must not
    // overflow.
    qint64 lengthSum = 0;
    for (const CachedTorrentDetail::FileEntry& file : detail.files)
        lengthSum = saturatingAdd(lengthSum, file.length);
    const qint64 totalBytes = numberOr(stats, QLatin1String("total_bytes"), lengthSum);
    const qint64 progressBytes = numberOr(stats, QLatin1String("progress_bytes"), 0);
    const qint64 uploadedBytes = numberOr(stats, QLatin1String("uploaded_bytes"), 0);

    std::optional<QString> errorMessage = stringValue(stats.value(QLatin1String("error")));
    // The phase below tests whether an error is present, not what it says, so an empty text would
    // show the transfer as failed.
    if (errorMessage && errorMessage->isEmpty())
        errorMessage.reset();

    // An array of numbers; one element of another type makes the whole array count as missing.
    QJsonArray fileProgress = stats.value(QLatin1String("file_progress")).toArray();
    for (const QJsonValue& element : std::as_const(fileProgress)) {
        if (!element.isDouble()) {
            fileProgress = QJsonArray();
            // Leaving at once is required: the assignment has replaced the array that the loop is
            // still walking.
            break;
        }
    }

    // These stay 0, and the remaining time absent, when the reply has no "live" object.
    qint64 downloadSpeed = 0;
    qint64 uploadSpeed = 0;
    qint64 livePeers = 0;
    qint64 seeders = 0;
    qint64 seenPeers = 0;
    std::optional<QString> etaText;
    if (const std::optional<QJsonObject> live = objectValue(stats.value(QLatin1String("live")))) {
        downloadSpeed = parseSpeedDictBps(objectValue(live->value(QLatin1String("download_speed"))));
        uploadSpeed = parseSpeedDictBps(objectValue(live->value(QLatin1String("upload_speed"))));
        // The remaining time is taken either from an object's "human_readable" or from a plain
        // text.
        const QJsonValue remaining = live->value(QLatin1String("time_remaining"));
        if (remaining.isObject())
            etaText = stringValue(remaining.toObject().value(QLatin1String("human_readable")));
        else
            etaText = stringValue(remaining);
        if (etaText && etaText->isEmpty())
            etaText.reset();
        const QJsonObject snapshot = objectValue(live->value(QLatin1String("snapshot"))).value_or(QJsonObject());
        const QJsonObject peerStats = objectValue(snapshot.value(QLatin1String("peer_stats"))).value_or(QJsonObject());
        livePeers = numberOr(peerStats, QLatin1String("live"), 0);
        seeders = numberOr(peerStats, QLatin1String("live_seeders"), 0);
        seenPeers = numberOr(peerStats, QLatin1String("seen"), 0);
    }

    // The order of the tests decides. An error beats every state. A paused transfer is completed
    // when finished, otherwise paused. Initializing is tested before finished, so a transfer still
    // being prepared is not shown as seeding. Of the rest, 300 of 1000 bytes is downloading, and
    // so is 0 of 0; 1000 of 1000 keeps the initial seeding even without "finished".
    TransferPhase phase = TransferPhase::seeding;
    if (errorMessage || state == QLatin1String("error"))
        phase = TransferPhase::failed;
    else if (state == QLatin1String("paused") || (state == QLatin1String("initializing") && initializingPaused))
        phase = finished ? TransferPhase::completed : TransferPhase::paused;
    else if (state == QLatin1String("initializing"))
        phase = TransferPhase::initializing;
    else if (finished)
        phase = TransferPhase::seeding;
    else if (progressBytes < totalBytes || totalBytes < 1)
        phase = TransferPhase::downloading;

    QList<TransferFileItem> files;
    for (const CachedTorrentDetail::FileEntry& file : detail.files) {
        // Padding is left out of the item, but the other files keep the engine's index, so the
        // indices may have gaps.
        if (file.isPadding)
            continue;
        qint64 downloaded = 0;
        // The progress array may be empty or shorter than the file list; a file beyond its end
        // shows 0 bytes.
        if (file.index >= 0 && file.index < fileProgress.size())
            downloaded = numberValue(fileProgress.at(file.index)).value_or(0);
        files.append(TransferFileItem{file.index, file.path, file.length, downloaded, file.included});
    }

    // Designated initializers must follow the order in which TransferItem declares its fields. The
    // default folder steps in when the detail's is empty, which covers the "" that
    // parseDetailObject lets through.
    return TransferItem{
        .engineID = id,
        .infoHash = detail.infoHash,
        .rawName = detail.name,
        .parsedRelease = ReleaseMetadataParser::parse(detail.name),
        .phase = phase,
        .totalBytes = totalBytes,
        .downloadedBytes = progressBytes,
        .uploadedBytes = uploadedBytes,
        .downloadSpeedBps = downloadSpeed,
        .uploadSpeedBps = uploadSpeed,
        .livePeers = livePeers,
        .seeders = seeders,
        .seenPeers = seenPeers,
        .etaText = etaText,
        .outputFolder = detail.outputFolder.isEmpty() ? defaultOutputFolder : detail.outputFolder,
        .errorMessage = errorMessage,
        .files = std::move(files),
    };
}

// Insists on the id, without which the new transfer could not be addressed, and then builds the
// detail from whatever else the answer carries.
EngineAddResponse engine_replies::parseAddResponse(const QByteArray& data, const QString& defaultOutputFolder)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    // integerValue is used directly instead of numberValue: truncating a fraction could name
    // another transfer.
    const std::optional<qint64> id =
        document.isObject() ? json::integerValue(document.object().value(QLatin1String("id"))) : std::nullopt;
    if (!id)
        throw TorrentDaemonError::engineRequestFailed(
            QStringLiteral("Unexpected JSON response from BitTorrent engine."));
    const QJsonObject object = document.object();
    const QJsonValue folderValue = object.value(QLatin1String("output_folder"));
    const QString folder = folderValue.isString() ? folderValue.toString() : defaultOutputFolder;

    EngineAddResponse response;
    response.id = *id;
    const QJsonValue details = object.value(QLatin1String("details"));
    std::optional<CachedTorrentDetail> detail;
    // parseDetailObject takes bytes, so the nested object is written out again and read by the
    // same rules as a separate detail reply. The folder chosen above is its fallback.
    if (details.isObject())
        detail = parseDetailObject(QJsonDocument(details.toObject()).toJson(QJsonDocument::Compact), folder);
    if (detail) {
        response.detail = std::move(*detail);
    } else {
        // Without "details" the transfer still gets a folder and a name such as "Transfer #7",
        // with an empty file list.
        response.detail.name = QStringLiteral("Transfer #%1").arg(*id);
        response.detail.outputFolder = folder;
    }
    return response;
}

} // namespace fernwake
