#pragma once

// The one source of time for the controller's loops and waits. Every sleep of the poll loop, the feed
// timer, the toast, the launch update check and the player hand-off goes through an AppClock, so tests
// can run them on a virtual clock that advances at once instead of waiting in real time.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace fernwake {

namespace detail {
// Wakes one sleeping coroutine; also what a cancellation announces itself with.
class ClockWaker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void woken();
};
} // namespace detail

// A flag shared between a task and whoever may stop it. Copies share the flag. A task checks it after
// each co_await and ends silently once it is set; a sleep on an AppClock ends early when it is set.
class CancellationToken {
public:
    CancellationToken();

    void cancel() const;
    bool isCancelled() const;

    // Announces cancel(); lives as long as any copy of the token.
    detail::ClockWaker* notifier() const { return m_state->notifier.get(); }

private:
    struct State {
        bool cancelled = false;
        std::unique_ptr<detail::ClockWaker> notifier;
    };
    std::shared_ptr<State> m_state;
};

class AppClock {
public:
    virtual ~AppClock() = default;

    // Milliseconds on a monotonic clock; only differences mean anything.
    virtual qint64 nowMs() const = 0;

    // Ends after `duration`, or earlier when the token is cancelled; never throws. `purpose` names the
    // wait ("poll", "toast", …) so that a virtual clock can tell its sleepers apart.
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token, QString purpose) = 0;

    // A sleep without a way to stop it early.
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, QString purpose)
    {
        return sleep(duration, CancellationToken(), std::move(purpose));
    }
};

// Resumes on a later turn of the event loop: what starting a task (rather than running it here) means.
QCoro::Task<void> nextEventLoopTurn();

// The monotonic clock of the machine, with precise timers.
class SystemAppClock final : public AppClock {
public:
    qint64 nowMs() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token, QString purpose) override;
};

// A clock that stands still until advance() moves it; every sleep whose end is passed wakes, in order of
// its end, while advance() runs. Main thread only.
class VirtualAppClock final : public AppClock {
public:
    struct Sleeper {
        qint64 dueMs = 0;
        qint64 durationMs = 0;
        QString purpose;
        qint64 sequence = 0;
        QPointer<detail::ClockWaker> waker;
    };

    VirtualAppClock() = default;
    // Ends every sleep still waiting, as a cancellation would.
    ~VirtualAppClock() override;
    VirtualAppClock(const VirtualAppClock&) = delete;
    VirtualAppClock& operator=(const VirtualAppClock&) = delete;

    qint64 nowMs() const override { return m_nowMs; }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token, QString purpose) override;

    // Moves the clock on, waking each sleeper whose end is reached (events are processed between
    // wakes, so a woken loop can start its next sleep and be woken again within the same advance).
    void advance(std::chrono::milliseconds by);

    // The sleeps waiting now, earliest end first.
    QList<Sleeper> pendingSleeps() const;
    // The duration of the latest waiting sleep with this purpose, or -1 when none waits.
    qint64 pendingDurationMs(const QString& purpose) const;
    // Every duration ever asked for with this purpose, in order.
    QList<qint64> requestedDurationsMs(const QString& purpose) const;

private:
    qint64 m_nowMs = 0;
    qint64 m_sequence = 0;
    bool m_closing = false;
    QList<Sleeper> m_sleepers;
    QList<std::pair<QString, qint64>> m_requested;
};

} // namespace fernwake
