#pragma once

// Hand-off to the companion player, Glowreel: finding it, deciding between a local file and a live
// engine stream for a transfer, and building its add-feed link. Pure apart from the lookup and the
// file-exists test; opening the plan's file or link is the caller's (ApplicationLookup).

#include "engine/GlowreelHandoffPlan.h"
#include "model/TransferFileItem.h"
#include "model/TransferItem.h"
#include "platform/ApplicationLookup.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QSettings;

namespace fernwake::GlowreelBridge {

// The player's bundle identifier, also the desktop entry id it is looked up by.
inline constexpr const char* kGlowreelBundleID = "com.glowreel.macos";
QString glowreelBundleID();
// The player's web site. Each address can be overridden in the settings under the member's name
// ("glowreelDownloadURL", "glowreelWebsiteURL"); a missing, blank or non-web value keeps the default.
struct GlowreelWebAddresses {
    QUrl downloadURL{QStringLiteral("https://glowreel.app/download")};
    QUrl websiteURL{QStringLiteral("https://glowreel.app")};

    static GlowreelWebAddresses fromSettings(const QSettings& settings);
    bool operator==(const GlowreelWebAddresses& other) const = default;
};

// The player's download page and home page, read once from the application's settings.
const QUrl& glowreelDownloadURL();
const QUrl& glowreelWebsiteURL();

// The desktop entry "com.glowreel.macos.desktop" (or "glowreel.desktop") whose program exists, else a
// folder "Glowreel.app" in /opt or ~/Applications. nullopt when none.
std::optional<QUrl> locateGlowreelApp();
std::optional<QUrl> locateGlowreelApp(const ApplicationLookup::SearchPaths& paths);

// The local file once it is complete on disk, else a stream of the chosen (or primary playable) file
// with its first four subtitle files, else a stream of the whole transfer, else the transfer's folder
// plus its name; glowreelNotInstalled when no player was found.
GlowreelHandoffPlan buildHandoffPlan(const TransferItem& transfer, const std::optional<TransferFileItem>& targetFile,
    std::optional<quint16> daemonAPIPort, const std::optional<QUrl>& installedGlowreelURL,
    const std::function<bool(const QString&)>& fileExistsChecker = {});

// http://127.0.0.1:<port>/torrents/<engineID>/stream/<fileIndex>/<last path component, encoded>;
// "stream.mkv" stands in for an empty name.
std::optional<QUrl> buildSequentialStreamURL(
    quint16 apiPort, qint64 engineID, qint64 fileIndex, const QString& fileName);

// glowreel://add-feed?name=…&url=…&kind=torrentRSS&auto=0|1&filter=…
std::optional<QUrl> buildGlowreelAddFeedURL(
    const QString& name, const QString& feedURL, const QString& filterKeywords, bool autoWatchlist);

} // namespace fernwake::GlowreelBridge
