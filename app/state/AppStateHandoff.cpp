// Hand-off to the companion player: a transfer's file or live stream, a feed for its watch list, and a
// direct media link.

#include "state/AppState.h"
#include "state/AppStateInternal.h"

#include "engine/GlowreelBridge.h"

#include <algorithm>

namespace fernwake {

using appstate::quoted;

// Hands media to the player application and sets the promo title when it cannot. The three entry
// points first look the player up again, so an install or removal since the last call is noticed.
// watchInGlowreel then wakes the engine and starts runWatchInGlowreel, which finds an API port,
// has GlowreelBridge build a plan and carries out its kind: promo, local file or live stream. A
// live stream may first need a resume and a wider file selection. The other two entry points
// finish without awaiting.
void AppState::watchInGlowreel(const TransferItem& transfer, const std::optional<TransferFileItem>& file)
{
    assign(m_installedGlowreelURL, m_services.platform->locateGlowreelApp(), &AppState::installedGlowreelURLChanged);
    wakeEngine();
    runWatchInGlowreel(transfer, file);
}

// transfer and file are copies from the moment of the request, and the plan is built from them
// once, so later changes in the engine do not alter it. The clock and platform are held by shared
// pointers so that they last while this task waits, even if the controller goes.
QCoro::Task<void> AppState::runWatchInGlowreel(TransferItem transfer, std::optional<TransferFileItem> file)
{
    const appstate::Liveness self(this, m_teardown);
    const std::shared_ptr<AppClock> clock = m_services.clock;
    const std::shared_ptr<PlatformCalls> platform = m_services.platform;

    std::optional<quint16> port = m_daemon->currentAPIPort();
    if (!port) {
        // An unfinished transfer needs a running engine to stream from, so one is started; a
        // finished one does not cause a start. Without a port from the daemon, the one in the last
        // statistics is used.
        if (!transfer.isFinished()) {
            try {
                port = co_await m_daemon->ensureRunning(m_config);
            } catch (const std::exception&) {
                port.reset();
            }
            if (!self)
                co_return;
            if (!port)
                port = self->m_globalStats.apiPort;
        } else {
            port = m_globalStats.apiPort;
        }
    }

    const GlowreelHandoffPlan plan =
        GlowreelBridge::buildHandoffPlan(transfer, file, port, self->m_installedGlowreelURL);
    switch (plan.kind()) {
    case GlowreelHandoffPlan::Kind::glowreelNotInstalled:
        self->setGlowreelPromoEpisodeTitle(plan.episodeTitle());
        co_return;
    case GlowreelHandoffPlan::Kind::openLocalFile: {
        QList<QUrl> files;
        files.append(plan.fileURL());
        const std::optional<QString> error = co_await platform->openWithApplication(files, plan.appURL());
        if (!self)
            co_return;
        if (error)
            self->showToast(QStringLiteral("Could not open Glowreel: ") + *error, true);
        else
            self->showToast(QStringLiteral("Playing ") + quoted(plan.episodeTitle()) + QStringLiteral(" in Glowreel."));
        co_return;
    }
    case GlowreelHandoffPlan::Kind::openLiveSequentialStream: {
        const bool wasPaused = transfer.phase == TransferPhase::paused;
        if (wasPaused) {
            try {
                co_await self->m_daemon->resumeTransfer(transfer.engineID, self->m_config);
            } catch (const std::exception&) {
                // The stream is opened all the same.
            }
            if (!self)
                co_return;
        }
        const std::optional<TransferFileItem> target = file ? file : transfer.primaryPlayableFile();
        // The file to be played was left out of the download, so the selection is rewritten. The
        // new list holds the files already included plus the plan's, with no index twice: with 0
        // and 2 included and focus on 2 and 3, it is 0, 2, 3.
        if (target && !target->isIncluded) {
            QList<qint64> indices;
            for (const TransferFileItem& f : transfer.files) {
                if (f.isIncluded && !indices.contains(f.index))
                    indices.append(f.index);
            }
            for (int index : plan.focusFileIndices()) {
                if (!indices.contains(index))
                    indices.append(index);
            }
            std::sort(indices.begin(), indices.end());
            try {
                co_await self->m_daemon->updateIncludedFiles(transfer.engineID, indices, self->m_config);
            } catch (const std::exception&) {
                // The stream is opened all the same.
            }
            if (!self)
                co_return;
            // The engine gets time to act on the new selection, or on the resume alone in the
            // branch below, before the player opens the stream. A stream that needed neither opens
            // without this pause.
            co_await clock->sleep(
                std::chrono::milliseconds(kHandoffSettleMs), self->m_handoffSettle, QStringLiteral("handoff"));
        } else if (wasPaused) {
            co_await clock->sleep(
                std::chrono::milliseconds(kHandoffSettleMs), self->m_handoffSettle, QStringLiteral("handoff"));
        }
        if (!self)
            co_return;
        QList<QUrl> streams;
        streams.append(plan.streamURL());
        const std::optional<QString> error = co_await platform->openWithApplication(streams, plan.appURL());
        if (!self)
            co_return;
        if (error)
            self->showToast(QStringLiteral("Could not open Glowreel: ") + *error, true);
        else
            self->showToast(
                QStringLiteral("Streaming ") + quoted(plan.episodeTitle()) + QStringLiteral(" in Glowreel."));
        co_return;
    }
    }
}

// The promo takes the feed's name both when the player is absent and when no link can be built
// from the feed.
void AppState::sendFeedToGlowreelWatchlist(const QString& name, const QString& feedURL, const QString& filterKeywords)
{
    assign(m_installedGlowreelURL, m_services.platform->locateGlowreelApp(), &AppState::installedGlowreelURLChanged);
    if (!m_installedGlowreelURL) {
        setGlowreelPromoEpisodeTitle(name);
        return;
    }
    const std::optional<QUrl> link = GlowreelBridge::buildGlowreelAddFeedURL(name, feedURL, filterKeywords, true);
    if (!link) {
        setGlowreelPromoEpisodeTitle(name);
        return;
    }
    m_services.platform->openURL(*link);
    showToast(QStringLiteral("Synced ") + quoted(name) + QStringLiteral(" to Glowreel."));
}

// Strict parsing keeps malformed text from being handed to the player; an invalid or empty address
// ends in the promo, as a missing player does.
void AppState::openDirectMediaInGlowreel(const QString& urlString, const QString& title)
{
    assign(m_installedGlowreelURL, m_services.platform->locateGlowreelApp(), &AppState::installedGlowreelURLChanged);
    const QUrl url(urlString, QUrl::StrictMode);
    if (m_installedGlowreelURL && url.isValid() && !url.isEmpty()) {
        m_services.platform->openWithApplicationDetached({url}, *m_installedGlowreelURL);
        showToast(QStringLiteral("Playing ") + quoted(title) + QStringLiteral(" in Glowreel."));
        return;
    }
    setGlowreelPromoEpisodeTitle(title);
}

} // namespace fernwake
