#pragma once

#include "Format.h"
#include "TransferRegistry.h"

#include <atomic>
#include <deque>

namespace rqbit {

// Session-wide figures and each transfer's stats object. Everything but the connection counters is
// guarded by the engine mutex; nothing here calls into libtorrent's network thread.
class Statistics {
public:
    explicit Statistics(bool proxied);

    void countOutgoingAttempt() { ++m_attempts; }
    void countBlocked(bool outgoing) { ++(outgoing ? m_blockedOutgoing : m_blockedIncoming); }
    // Folds a transfer's last status into the session totals and its speed window. lastTick: the tick
    // before this one, which the transfer may have sat out while its totals stood still.
    void sample(Transfer& t, Clock::time_point now, Clock::time_point lastTick);
    // Whether the transfer's speeds read zero and stay so until its totals move.
    static bool still(const Transfer& t);
    // Records the session totals in the session's speed window, once per tick after the transfers.
    void sampleSession(Clock::time_point now);

    Json sessionJson(const TransferRegistry& registry) const;
    // The stats/v1 object, from the transfer's cached status.
    Json transferJson(Transfer& t) const;
    // The same, serialised: kept with the transfer while it is not live, whose figures then change only
    // with its status.
    const std::string& transferBody(Transfer& t) const;
    // Each file's bytes in verified pieces, from the cached piece bitfield; empty without one.
    static const std::vector<int64_t>& fileProgressOf(Transfer& t);

private:
    bool m_proxied;
    int64_t m_fetched = 0, m_uploaded = 0;
    SampleWindow<24> m_sessionSamples; // over the four-second session speed window
    std::atomic<uint64_t> m_blockedIncoming{0}, m_blockedOutgoing{0}, m_attempts{0};
    Clock::time_point m_startedAt = Clock::now();
};

} // namespace rqbit
