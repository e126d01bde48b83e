#pragma once

#include <QtGlobal>

namespace fernwake {

// A port on 127.0.0.1 that the system picked, held for the engine until the engine listens on it.
//
// A port that is picked and then released goes back to the pool every other program's bind to port 0
// draws from, so another program could take it before the engine binds: the engine then fails to start,
// or the readiness ping is answered by that program. While held (bound with SO_REUSEADDR, not listening)
// the system hands the port to no bind to port 0 and no outgoing connection, and refuses any other bind
// but a reusing one such as the engine's listener, which it lets share the port.
class LoopbackPortReservation {
public:
    // Reserves a port; when no socket can be bound, holds nothing and names `fallback`.
    explicit LoopbackPortReservation(quint16 fallback);
    ~LoopbackPortReservation();
    LoopbackPortReservation(const LoopbackPortReservation&) = delete;
    LoopbackPortReservation& operator=(const LoopbackPortReservation&) = delete;

    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

} // namespace fernwake
