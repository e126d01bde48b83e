/*
 * Turns the settings record into JSON and back, and brings its fields into range. Reading begins
 * with a record of defaults, overwrites the fields whose keys hold a value and normalizes at the
 * end, so a decoded record is within its limits; writing takes the fields as they stand. Both
 * directions share the key constants below, which keeps them in step. The default download folder
 * is worked out from plain path texts, with the system look-up kept in a thin wrapper around that
 * rule.
 */
#include "model/EngineConfiguration.h"

#include "model/JsonCoding.h"

#include <QDir>
#include <QStandardPaths>

namespace fernwake {

namespace {
// These texts are the stored format. If one changes, values saved under the old text become
// unknown keys and their fields fall back to the defaults without an error.
const QString kDefaultDownloadFolder = QStringLiteral("defaultDownloadFolder");
const QString kWatchFolder = QStringLiteral("watchFolder");
const QString kDownloadLimitKBps = QStringLiteral("downloadLimitKBps");
const QString kUploadLimitKBps = QStringLiteral("uploadLimitKBps");
const QString kTargetSeedRatio = QStringLiteral("targetSeedRatio");
const QString kAutoPauseAtRatio = QStringLiteral("autoPauseAtRatio");
const QString kEnableDHT = QStringLiteral("enableDHT");
const QString kEnableUPnP = QStringLiteral("enableUPnP");
const QString kEnableUTP = QStringLiteral("enableUTP");
const QString kListenPort = QStringLiteral("listenPort");
const QString kBindNetworkInterface = QStringLiteral("bindNetworkInterface");
const QString kSocks5ProxyURL = QStringLiteral("socks5ProxyURL");
const QString kBlocklistURL = QStringLiteral("blocklistURL");
const QString kRssRefreshMinutes = QStringLiteral("rssRefreshMinutes");
const QString kStreamReadySequentialFocus = QStringLiteral("streamReadySequentialFocus");
const QString kSleepEngineWhenIdle = QStringLiteral("sleepEngineWhenIdle");

// The reader is one of the json::optional functions. It gives nothing for a missing or null key,
// so the field keeps the default it already holds; for a value of the wrong type it throws, and
// the exception passes straight through.
template <typename T, typename Read>
void readInto(T& field, const QJsonObject& object, const QString& key, Read read)
{
    if (auto value = read(object, key))
        field = *value;
}
} // namespace

EngineConfiguration EngineConfiguration::normalized() const
{
    EngineConfiguration copy = *this;
    copy.normalize();
    return copy;
}

QString EngineConfiguration::defaultDownloadsPath()
{
    return downloadsPathFrom(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), QDir::homePath());
}

// An empty downloadsDirectory with the home "/home/user" gives "/home/user/Downloads/Fernwake"; a
// given "/data/dl/" gives "/data/dl/Fernwake".
QString EngineConfiguration::downloadsPathFrom(const QString& downloadsDirectory, const QString& homeDirectory)
{
    const QString base =
        downloadsDirectory.isEmpty() ? QDir(homeDirectory).filePath(QStringLiteral("Downloads")) : downloadsDirectory;
    // cleanPath works on the text alone, removing doubled separators and "." or ".." parts; the
    // folder need not exist.
    return QDir::cleanPath(QDir(base).filePath(QStringLiteral("Fernwake")));
}

// Each rule looks at one field only, so their order does not matter, and a second run changes
// nothing.
void EngineConfiguration::normalize()
{
    if (downloadLimitKBps < 0)
        downloadLimitKBps = 0;
    if (uploadLimitKBps < 0)
        uploadLimitKBps = 0;
    // A NaN fails this comparison too and becomes 0.
    if (!(targetSeedRatio >= 0.0))
        targetSeedRatio = 0.0;
    // A port out of range goes back to the default, not to the nearest bound: 80 becomes 4248, not
    // 1024.
    if (listenPort < kMinimumListenPort || listenPort > kMaximumListenPort)
        listenPort = kDefaultListenPort;
    // After trimming, a text of blanks only is the empty text, the same as an unset field.
    bindNetworkInterface = bindNetworkInterface.trimmed();
    socks5ProxyURL = socks5ProxyURL.trimmed();
    blocklistURL = blocklistURL.trimmed();
    // Unlike the port, the interval moves to the nearest bound: 2 becomes 5 and 1000 becomes 360.
    if (rssRefreshMinutes < kMinimumRefreshMinutes)
        rssRefreshMinutes = kMinimumRefreshMinutes;
    else if (rssRefreshMinutes > kMaximumRefreshMinutes)
        rssRefreshMinutes = kMaximumRefreshMinutes;
}

// A new field needs an entry here and a readInto line in fromJson; with only one of them its value
// is lost between runs.
QJsonObject EngineConfiguration::toJson() const
{
    return QJsonObject{
        {kDefaultDownloadFolder, defaultDownloadFolder},
        {kWatchFolder, watchFolder},
        {kDownloadLimitKBps, downloadLimitKBps},
        {kUploadLimitKBps, uploadLimitKBps},
        {kTargetSeedRatio, targetSeedRatio},
        {kAutoPauseAtRatio, autoPauseAtRatio},
        {kEnableDHT, enableDHT},
        {kEnableUPnP, enableUPnP},
        {kEnableUTP, enableUTP},
        {kListenPort, listenPort},
        {kBindNetworkInterface, bindNetworkInterface},
        {kSocks5ProxyURL, socks5ProxyURL},
        {kBlocklistURL, blocklistURL},
        {kRssRefreshMinutes, rssRefreshMinutes},
        {kStreamReadySequentialFocus, streamReadySequentialFocus},
        {kSleepEngineWhenIdle, sleepEngineWhenIdle},
    };
}

EngineConfiguration EngineConfiguration::fromJson(const QJsonObject& object)
{
    // The record being filled is local, so an exception from any line below discards it whole.
    EngineConfiguration c;
    readInto(c.defaultDownloadFolder, object, kDefaultDownloadFolder, json::optionalString);
    readInto(c.watchFolder, object, kWatchFolder, json::optionalString);
    readInto(c.downloadLimitKBps, object, kDownloadLimitKBps, json::optionalInt64);
    readInto(c.uploadLimitKBps, object, kUploadLimitKBps, json::optionalInt64);
    readInto(c.targetSeedRatio, object, kTargetSeedRatio, json::optionalDouble);
    readInto(c.autoPauseAtRatio, object, kAutoPauseAtRatio, json::optionalBool);
    readInto(c.enableDHT, object, kEnableDHT, json::optionalBool);
    readInto(c.enableUPnP, object, kEnableUPnP, json::optionalBool);
    readInto(c.enableUTP, object, kEnableUTP, json::optionalBool);
    readInto(c.listenPort, object, kListenPort, json::optionalInt64);
    readInto(c.bindNetworkInterface, object, kBindNetworkInterface, json::optionalString);
    readInto(c.socks5ProxyURL, object, kSocks5ProxyURL, json::optionalString);
    readInto(c.blocklistURL, object, kBlocklistURL, json::optionalString);
    readInto(c.rssRefreshMinutes, object, kRssRefreshMinutes, json::optionalInt64);
    readInto(c.streamReadySequentialFocus, object, kStreamReadySequentialFocus, json::optionalBool);
    readInto(c.sleepEngineWhenIdle, object, kSleepEngineWhenIdle, json::optionalBool);
    // Must come after the last read, because the stored numbers and texts are taken over unchecked
    // until here.
    c.normalize();
    return c;
}

} // namespace fernwake
