// Settings application: the save with its normalisation, validation and engine restart, and the quick
// controls that take the same path.

#include "model/TildeExpansion.h"
#include "state/AppState.h"
#include "state/AppStateInternal.h"

#include "engine/NetworkAndMemoryInspector.h"
#include "model/ByteFormatters.h"
#include "model/JsonCoding.h"

#include <QDir>
#include <QJsonDocument>

#include <pwd.h>

#include <algorithm>

namespace fernwake {

using appstate::errorText;

namespace {

// Decides whether a save has to restart the engine. Changing only rssRefreshMinutes or
// sleepEngineWhenIdle gives false, so those are saved without a restart.
bool engineFacingFieldsDiffer(const EngineConfiguration& a, const EngineConfiguration& b)
{
    return a.defaultDownloadFolder != b.defaultDownloadFolder || a.watchFolder != b.watchFolder
        || a.enableDHT != b.enableDHT || a.enableUPnP != b.enableUPnP || a.enableUTP != b.enableUTP
        || a.listenPort != b.listenPort || a.downloadLimitKBps != b.downloadLimitKBps
        || a.uploadLimitKBps != b.uploadLimitKBps || a.bindNetworkInterface != b.bindNetworkInterface
        || a.socks5ProxyURL != b.socks5ProxyURL || a.blocklistURL != b.blocklistURL;
}

bool acceptableProxy(const QString& proxy)
{
    const QString lowered = proxy.toLower();
    if (!lowered.startsWith(QLatin1String("socks5://")) && !lowered.startsWith(QLatin1String("socks5h://")))
        return false;
    const QUrl url(proxy, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

bool acceptableBlocklist(const QString& blocklist)
{
    const QString lowered = blocklist.toLower();
    if (!lowered.startsWith(QLatin1String("https://")) && !lowered.startsWith(QLatin1String("http://"))
        && !lowered.startsWith(QLatin1String("file://")))
        return false;
    return QUrl(blocklist, QUrl::StrictMode).isValid();
}

} // namespace

QCoro::Task<void> AppState::saveAndApplyConfiguration(EngineConfiguration configuration)
{
    // Tested after an await before members are touched again, since the controller can be gone
    // when the coroutine resumes.
    const appstate::Liveness self(this, m_teardown);
    EngineConfiguration next = configuration;
    next.defaultDownloadFolder = next.defaultDownloadFolder.trimmed();
    // The trim comes first so that a folder of blanks counts as empty and falls back to the
    // default path.
    next.defaultDownloadFolder = next.defaultDownloadFolder.isEmpty() ? EngineConfiguration::defaultDownloadsPath()
                                                                      : expandTilde(next.defaultDownloadFolder);
    next.watchFolder = next.watchFolder.trimmed();
    if (!next.watchFolder.isEmpty())
        next.watchFolder = expandTilde(next.watchFolder);
    // Negative limits become 0, for example -5 is stored as 0. The quick limit control passes its
    // number on unchecked and depends on this.
    next.downloadLimitKBps = std::max<qint64>(0, next.downloadLimitKBps);
    next.uploadLimitKBps = std::max<qint64>(0, next.uploadLimitKBps);
    next.rssRefreshMinutes =
        std::clamp(next.rssRefreshMinutes, EngineConfiguration::kMinimumRefreshMinutes, kMaximumSavedRefreshMinutes);
    next.socks5ProxyURL = next.socks5ProxyURL.trimmed();
    next.blocklistURL = next.blocklistURL.trimmed();

    // An empty proxy or blocklist skips its check. Both checks stand before the first assignment,
    // so a refused save leaves the settings, the store and the engine as they were.
    if (!next.socks5ProxyURL.isEmpty() && !acceptableProxy(next.socks5ProxyURL)) {
        showToast(
            QStringLiteral("SOCKS5 Proxy must start with socks5:// or socks5h:// (e.g. socks5://127.0.0.1:1080)."),
            true);
        co_return;
    }
    if (!next.blocklistURL.isEmpty() && !acceptableBlocklist(next.blocklistURL)) {
        showToast(QStringLiteral("Blocklist URL must start with https://, http://, or file://."), true);
        co_return;
    }

    // Decided against the settings applied now, before anything awaits.
    const bool restartNeeded = engineFacingFieldsDiffer(next, m_config);

    assign(m_config, next, &AppState::configChanged);
    setAddCustomDestinationFolder(next.defaultDownloadFolder);
    assign(m_freeDiskSpaceLabel, ByteFormatters::availableDiskSpaceText(next.defaultDownloadFolder),
        &AppState::freeDiskSpaceLabelChanged);
    // Judged with the new interface name against the interface list read last; the list itself is
    // not read again here.
    assign(m_vpnLockStatus,
        NetworkAndMemoryInspector::evaluateVPNStatus(next.bindNetworkInterface, m_availableInterfaces),
        &AppState::vpnLockStatusChanged);
    // Stored before the restart, so the settings are kept even if the engine then fails to come
    // up.
    storeConfiguration();
    // The user's own settings now stand: the engine held back at start may run.
    const bool releasedHeldEngine = m_engineHeldForSettings;
    // The hold has to be lifted before the restart below, which needs to launch the engine. The
    // flag is copied first because it is cleared here and still needed afterwards.
    if (m_engineHeldForSettings) {
        m_engineHeldForSettings = false;
        m_daemon->holdLaunches(std::nullopt);
        assign(m_daemonErrorMessage, std::optional<QString>(), &AppState::daemonErrorMessageChanged);
    }

    // Switching idle sleep off also ends a sleep already under way, even when nothing else changed
    // and no restart follows.
    if (!next.sleepEngineWhenIdle && m_isEngineSleeping) {
        m_consecutiveIdleSnapshots = 0;
        assign(m_isEngineSleeping, false, &AppState::isEngineSleepingChanged);
    }

    if (restartNeeded) {
        wakeEngine();
        std::optional<QString> failure;
        // The handler only keeps the text; liveness must be checked before the error can be stored
        // and shown.
        try {
            co_await m_daemon->restart(next);
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
        if (!self)
            co_return;
        if (failure) {
            self->assign(self->m_daemonErrorMessage, failure, &AppState::daemonErrorMessageChanged);
            self->showToast(*failure, true);
            // The hold flag is already cleared, so no later save would resume these links. They
            // are therefore resumed even after a failed restart.
            if (releasedHeldEngine)
                self->resumeHandedOverLinks();
            co_return;
        }
        self->assign(self->m_daemonErrorMessage, std::optional<QString>(), &AppState::daemonErrorMessageChanged);
    }
    // The links kept while the engine was held, once it runs on the saved settings (not racing its launch).
    if (releasedHeldEngine)
        self->resumeHandedOverLinks();
    co_await self->refreshEngineSnapshot();
    if (!self)
        co_return;
    // Said only once the settings are on disk.
    if (co_await self->m_saves->storedDurably() && self)
        self->showToast(QStringLiteral("Settings saved."));
}

// Writes m_config as it stands, so callers assign the new settings first.
void AppState::storeConfiguration()
{
    m_services.defaults->setData(QString::fromLatin1(AppStateKeys::engineConfig),
        QJsonDocument(m_config.toJson()).toJson(QJsonDocument::Compact));
}

void AppState::bindVPNInterface(const QString& interfaceName)
{
    EngineConfiguration copy = m_config;
    copy.bindNetworkInterface = interfaceName.trimmed();
    saveAndApplyConfiguration(copy);
}

// Takes the full save path, so a changed limit restarts the engine and an unchanged one only
// stores and confirms.
void AppState::setQuickDownloadLimitKBps(qint64 kilobytesPerSecond)
{
    EngineConfiguration copy = m_config;
    copy.downloadLimitKBps = kilobytesPerSecond;
    saveAndApplyConfiguration(copy);
}

// Skips the full save path: this field calls for no restart and needs no validation, and no
// confirmation toast is shown. An unchanged value returns before anything is written.
void AppState::setIdleBatterySleep(bool enabled)
{
    if (enabled == m_config.sleepEngineWhenIdle)
        return;
    EngineConfiguration copy = m_config;
    copy.sleepEngineWhenIdle = enabled;
    assign(m_config, copy, &AppState::configChanged);
    storeConfiguration();
    // Only a sleeping engine needs the immediate refresh; enabling the option merely lets later
    // idle snapshots count.
    if (!enabled && m_isEngineSleeping) {
        m_consecutiveIdleSnapshots = 0;
        assign(m_isEngineSleeping, false, &AppState::isEngineSleepingChanged);
        refreshEngineSnapshot();
    }
}

} // namespace fernwake
