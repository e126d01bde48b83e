#pragma once

#include "Transfer.h"

#include <libtorrent/fwd.hpp>

#include <atomic>
#include <thread>

namespace rqbit {

class Engine;

// The thread that takes libtorrent's alerts and the periodic tick, and hands each event to the engine.
class AlertPump {
public:
    AlertPump(lt::session& session, Engine& engine);
    ~AlertPump();

    void start();
    // Joins the thread; alerts left are the caller's to pop.
    void stop();
    // One alert, also used while the thread is not running (start-up, the final save).
    void dispatch(lt::alert* a);

private:
    void run();

    lt::session& m_session;
    Engine& m_engine;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace rqbit
