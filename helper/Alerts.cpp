/*
 * Runs one background thread that waits for libtorrent's alerts, turns them into calls on the
 * engine and, between batches, drives the engine's periodic work. start() launches the loop;
 * stop(), also run by the destructor, raises an atomic flag, wakes the loop and joins it. The
 * dispatcher keeps no state of its own, so it serves equally well a caller that pops alerts itself
 * while the thread is down.
 */
#include "Alerts.h"

#include "Engine.h"
#include "Log.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/write_resume_data.hpp>

namespace rqbit {

namespace {

// Shortest gap between two ticks. A busy batch of alerts can stretch it, as ticks and alerts share
// the thread.
constexpr auto kTickInterval = std::chrono::milliseconds(250);

} // namespace

AlertPump::AlertPump(lt::session& session, Engine& engine)
    : m_session(session)
    , m_engine(engine)
{ }

AlertPump::~AlertPump()
{
    stop();
}

void AlertPump::start()
{
    // Cleared before the thread exists: after an earlier stop() the flag is still set, and run()
    // would leave at its first check.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
}

void AlertPump::stop()
{
    m_stop = true;
    // Not joinable when the pump was not started or has been stopped already, so the destructor's
    // second stop() does nothing.
    if (m_thread.joinable()) {
        // An alert ends the thread's wait at once rather than after its tick: the stop has about 120 ms.
        m_session.post_session_stats();
        m_thread.join();
    }
}

void AlertPump::run()
{
    std::vector<lt::alert*> alerts;
    // Set back by one interval so that the first pass ticks at once.
    auto lastTick = Clock::now() - kTickInterval;
    while (!m_stop) {
        // Waiting half the interval keeps an idle tick from slipping far: wake-ups come about
        // every 125 ms, so a tick is due at every second one.
        m_session.wait_for_alert(kTickInterval / 2);
        // The alerts belong to the session and stay valid until the next pop, so the whole batch
        // is dispatched before the loop comes round.
        m_session.pop_alerts(&alerts);
        for (lt::alert* a : alerts)
            dispatch(a);
        const auto now = Clock::now();
        if (now - lastTick >= kTickInterval) {
            lastTick = now;
            // Asynchronous: the answer is a state_update_alert that a later pass dispatches, so
            // the tick below works on statuses stored earlier.
            m_session.post_torrent_updates();
            m_engine.onTick(now);
            m_engine.checkFiles(now);
            m_engine.releaseSettledMemory(now);
        }
    }
}

void AlertPump::dispatch(lt::alert* a)
{
    if (auto* su = lt::alert_cast<lt::state_update_alert>(a)) {
        m_engine.onStatuses(su->status);
        return;
    }
    if (lt::alert_cast<lt::session_stats_alert>(a))
        return; // only posted to end the thread's wait at a stop
    // libtorrent's own connection_attempts counter leaves out attempts that fail before they connect (no
    // route to the peer through a bound device, say); every outgoing connection begins with this alert.
    if (auto* pc = lt::alert_cast<lt::peer_connect_alert>(a)) {
        if (pc->direction == lt::peer_connect_alert::direction_t::out)
            m_engine.onOutgoingAttempt();
        return;
    }
    if (auto* pf = lt::alert_cast<lt::piece_finished_alert>(a)) {
        m_engine.onPieceFinished(keyOf(pf->handle.info_hashes()), static_cast<int>(pf->piece_index));
        return;
    }
    if (auto* rp = lt::alert_cast<lt::read_piece_alert>(a)) {
        m_engine.onPieceRead(
            keyOf(rp->handle.info_hashes()), static_cast<int>(rp->piece), rp->buffer, rp->size, !rp->error);
        return;
    }
    if (auto* md = lt::alert_cast<lt::metadata_received_alert>(a)) {
        m_engine.onMetadata(keyOf(md->handle.info_hashes()));
        return;
    }
    if (auto* sr = lt::alert_cast<lt::save_resume_data_alert>(a)) {
        m_engine.onResumeData(keyOf(sr->params.info_hashes), lt::write_resume_data_buf(sr->params));
        return;
    }
    if (auto* sf = lt::alert_cast<lt::save_resume_data_failed_alert>(a)) {
        // A torrent with nothing new to save also answers this way when asked with
        // only_if_modified, hence the low log level.
        RQ_LOG(LogLevel::Debug, a->message());
        m_engine.onResumeDataFailed(keyOf(sf->handle.info_hashes()));
        return;
    }
    if (lt::alert_cast<lt::torrent_finished_alert>(a) || lt::alert_cast<lt::torrent_checked_alert>(a)) {
        // Both alert types derive from torrent_alert, which holds the handle, so one cast serves
        // either.
        m_engine.onFinishedOrChecked(keyOf(static_cast<lt::torrent_alert*>(a)->handle.info_hashes()));
        return;
    }
    if (auto* pb = lt::alert_cast<lt::peer_blocked_alert>(a)) {
        if (pb->reason == lt::peer_blocked_alert::ip_filter)
            m_engine.onPeerBlocked(pb->handle.is_valid());
        RQ_LOG(LogLevel::Debug, pb->message());
        return;
    }
    if (auto* td = lt::alert_cast<lt::torrent_deleted_alert>(a)) {
        // The hash comes from the alert itself, because the torrent has left the session and its
        // handle can't be asked.
        m_engine.onFilesDeleted(keyOf(td->info_hashes), true);
        return;
    }
    if (auto* tdf = lt::alert_cast<lt::torrent_delete_failed_alert>(a)) {
        RQ_LOG(LogLevel::Warn, tdf->message());
        m_engine.onFilesDeleted(keyOf(tdf->info_hashes), false);
        return;
    }
    if (auto* fe = lt::alert_cast<lt::file_error_alert>(a)) {
        RQ_LOG(LogLevel::Warn, a->message());
        m_engine.onStorageError(keyOf(fe->handle.info_hashes()), fe->error, fe->filename());
        return;
    }
    if (lt::alert_cast<lt::torrent_error_alert>(a) || lt::alert_cast<lt::listen_failed_alert>(a)) {
        RQ_LOG(LogLevel::Warn, a->message());
        return;
    }
    if (lt::alert_cast<lt::tracker_error_alert>(a) || lt::alert_cast<lt::tracker_warning_alert>(a)
        || lt::alert_cast<lt::scrape_failed_alert>(a)) {
        RQ_LOG(LogLevel::Warn, a->message());
        return;
    }
    if (a->category() & lt::alert_category::error)
        RQ_LOG(LogLevel::Debug, a->message());
    else
        RQ_LOG(LogLevel::Trace, a->message());
}

} // namespace rqbit
