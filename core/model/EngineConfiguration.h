#pragma once

// The one settings record: every user setting that reaches the engine's command line, the share-ratio
// rule applied at each snapshot, the feed interval and the idle-sleep switch. A plain value; the engine
// control relaunches the engine whenever the record it is handed differs in any field from the one the
// running engine was started with.

#include <QJsonObject>
#include <QString>

namespace fernwake {

// An aggregate: build it with designated initialisers, e.g.
// EngineConfiguration{.listenPort = 6881}.normalized(); fields left out keep the defaults below.
struct EngineConfiguration {
    QString defaultDownloadFolder = defaultDownloadsPath(); // read when the record is made
    QString watchFolder;
    qint64 downloadLimitKBps = 0;
    qint64 uploadLimitKBps = 0;
    double targetSeedRatio = 2.0;
    bool autoPauseAtRatio = false;
    bool enableDHT = true;
    bool enableUPnP = true;
    bool enableUTP = true;
    qint64 listenPort = 4248;
    QString bindNetworkInterface;
    QString socks5ProxyURL;
    QString blocklistURL;
    qint64 rssRefreshMinutes = 15;
    bool streamReadySequentialFocus = true;
    bool sleepEngineWhenIdle = true;

    static constexpr qint64 kDefaultListenPort = 4248;
    static constexpr qint64 kMinimumListenPort = 1024;
    static constexpr qint64 kMaximumListenPort = 65535;
    static constexpr qint64 kMinimumRefreshMinutes = 5;
    static constexpr qint64 kMaximumRefreshMinutes = 360;

    // The user's Downloads folder (the home folder's "Downloads" when none is known) with "Fernwake"
    // appended. Computed at each call; creates nothing on disk.
    static QString defaultDownloadsPath();
    // The same rule over given inputs: an empty downloadsDirectory falls back to home + "/Downloads".
    static QString downloadsPathFrom(const QString& downloadsDirectory, const QString& homeDirectory);

    // Clamps limits and ratio to 0 or more, puts a port outside 1024...65535 back to 4248, keeps the feed
    // interval within 5...360 and trims the interface, proxy and blocklist texts. Assigning a field
    // stores exactly what was assigned; only normalized() and decoding normalize.
    void normalize();
    // A normalized copy; never fails.
    EngineConfiguration normalized() const;

    // All sixteen keys, current values, nothing normalized.
    QJsonObject toJson() const;
    // Starts from the default record; a missing or null key keeps its default, a value of the wrong JSON
    // type throws JsonDecodingError (no partial record), unknown keys are ignored; then normalizes.
    static EngineConfiguration fromJson(const QJsonObject& object);

    // All sixteen fields; texts exactly, the ratio numerically.
    bool operator==(const EngineConfiguration& other) const = default;
};

} // namespace fernwake
