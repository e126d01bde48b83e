#pragma once

// The self-updater: finds a newer release through the manifest endpoints, downloads and verifies its
// disk image into a fresh staging folder, and replaces the running application through a
// swap-and-relaunch script. The service keeps no state beyond its session and the running application's
// folder; every operation takes what it needs as arguments.

#include "platform/DiskImage.h"
#include "update/AppReleaseInfo.h"
#include "update/AppUpdateError.h"
#include "update/StagedAppUpdate.h"
#include "update/UpdateRestartOutcome.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace fernwake {

// How long the updater waits; the defaults are the shipped values, tests inject shorter ones.
struct AppUpdateLimits {
    // Each manifest or checksum request: no byte for this long fails that endpoint...
    int checkTimeoutMs = 6000;
    // ...and neither does one that takes longer than this in all, whatever the server sends.
    int checkDeadlineMs = 18000;
    // The disk image download: no byte for this long fails the download...
    int downloadTimeoutMs = 120000;
    // ...nor one that takes longer than this in all: an hour, a 125 MB image over a line of 300 kbit/s.
    int downloadDeadlineMs = 3600000;
    // The manifest and the checksum file are refused past this size, without being read further.
    qint64 maxManifestBytes = 256LL * 1024;
    // What an unpacked update archive may hold: several times today's application folder.
    DiskImage::Limits unpack = {};
};

class AppUpdateService {
public:
    using Limits = AppUpdateLimits;

    // The session through which the check and the download run (the application's shared one, with no
    // cookie jar, cache or stored credentials). runningApplicationFolder is the folder whose publisher
    // key accepts a downloaded application; empty means the folder of the running executable.
    explicit AppUpdateService(
        QNetworkAccessManager* session, QString runningApplicationFolder = {}, Limits limits = {});
    // Aborts the requests still in flight, so that their operations end (with an AppUpdateError) instead
    // of waiting forever on replies that the session would delete unfinished.
    ~AppUpdateService();
    // A copy would share the original's requests and lifetime.
    AppUpdateService(const AppUpdateService&) = delete;
    AppUpdateService& operator=(const AppUpdateService&) = delete;

    QNetworkAccessManager* session() const noexcept { return m_session; }
    const QString& runningApplicationFolder() const noexcept { return m_runningApplicationFolder; }
    const Limits& limits() const noexcept { return m_limits; }

    // The primary, then the fallback endpoint, from the settings (UpdateEndpointSettings).
    static QList<QUrl> manifestEndpoints();
    // The release store's folder, without a trailing slash, from the settings.
    static QString releaseBucketBase();

    // The release a manifest describes, or nothing when the bytes are not a manifest.
    static std::optional<AppReleaseInfo> parseReleaseManifest(const QByteArray& bytes);
    // The first valid digest of a checksum file, lower-cased.
    static std::optional<QString> parseSHA256Sums(const QString& text);
    static bool isNewerVersion(const QString& remote, const QString& current);
    static bool isNewerRelease(const QString& remoteVersion, std::optional<std::int64_t> remoteBuild,
        const QString& currentVersion, std::optional<std::int64_t> currentBuild);

    // Asks the endpoints in order. The newer release (with its digest, fetched from its checksum file
    // when the manifest has none), or nothing when the running application is current. Throws
    // AppUpdateError (invalidManifest or networkFailure).
    QCoro::Task<std::optional<AppReleaseInfo>> checkForUpdates(
        QString currentVersion, std::optional<std::int64_t> currentBuild, QList<QUrl> endpoints) const;

    // Downloads the release's image into <cacheParentDirectory>/FernwakeUpdate-<version>-<id>/, checks
    // its digest, unpacks it, checks the application's signature against the running application's
    // publisher key and copies the application out. onProgress gets increasing fractions up to 0.99,
    // then 1.0; onVerifying follows once the download is complete. Throws AppUpdateError or
    // FileSystemError.
    QCoro::Task<StagedAppUpdate> downloadAndStageUpdate(AppReleaseInfo release, QUrl cacheParentDirectory,
        std::function<void(double)> onProgress, std::function<void()> onVerifying) const;

    // Writes and starts the swap script, or hands back the disk image when the application cannot be
    // replaced in place. Throws FileSystemError or UpdateLaunchError; nothing has been done to the
    // application then.
    UpdateRestartOutcome prepareRestartAndInstall(
        const StagedAppUpdate& update, const QUrl& currentBundleURL, std::int32_t currentPID) const;

    // The script's text for the given values (what prepareRestartAndInstall writes).
    static QString swapScriptText(std::int32_t pid, const QString& bundlePath, const QString& stagedAppPath,
        const QString& stagingPath, const QString& scriptPath);
    // A path quoted for the shell: '…' with every apostrophe written as '\''.
    static QString shellQuoted(const QString& path);

    // The executable inside an application folder that the script relaunches.
    static QString executableRelativePath() { return QStringLiteral("bin/fernwake"); }

private:
    static std::optional<QList<std::int64_t>> parseSemverComponents(const QString& version);
    static bool isValidSHA256Hex(const QString& text);
    // Starts a GET that the destructor aborts if it is still running then, and that is aborted once
    // deadlineMs have passed.
    QNetworkReply* startTracked(const QNetworkRequest& request, int deadlineMs) const;

    QNetworkAccessManager* m_session;
    QString m_runningApplicationFolder;
    Limits m_limits;
    // The operations are const and only their requests are tracked here.
    mutable QList<QPointer<QNetworkReply>> m_inFlight;
    // An operation resumed by the destructor's abort finds this expired and touches the service no more.
    std::shared_ptr<const char> m_lifetime = std::make_shared<const char>('\0');
};

} // namespace fernwake
