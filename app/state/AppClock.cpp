/*
 * Turns timers and cancellations into one signal that a sleeping coroutine awaits, on real or on
 * virtual time. Each sleep owns a ClockWaker, and whatever should end the sleep emits or is
 * connected to its woken signal. The virtual clock also lists its sleepers, so advance() can wake
 * them by due time and the query methods can report on them.
 */
#include "state/AppClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <QCoroSignal>

#include <algorithm>

namespace fernwake {

namespace {

// The waker is deleted later, not at the end of the sleep: the sleep resumes inside its signal.
struct DeleteLater {
    void operator()(QObject* object) const
    {
        if (object)
            object->deleteLater();
    }
};
using WakerPtr = std::unique_ptr<detail::ClockWaker, DeleteLater>;

} // namespace

CancellationToken::CancellationToken()
    : m_state(std::make_shared<State>())
{
    m_state->notifier = std::make_unique<detail::ClockWaker>();
}

void CancellationToken::cancel() const
{
    if (m_state->cancelled)
        return;
    // Set before the signal, so a coroutine resumed inside the emit already sees the token as
    // cancelled.
    m_state->cancelled = true;
    emit m_state->notifier->woken();
}

bool CancellationToken::isCancelled() const
{
    return m_state->cancelled;
}

QCoro::Task<void> nextEventLoopTurn()
{
    WakerPtr waker(new detail::ClockWaker);
    QTimer::singleShot(0, waker.get(), [w = waker.get()] { emit w->woken(); });
    co_await qCoro(waker.get(), &detail::ClockWaker::woken);
}

qint64 SystemAppClock::nowMs() const
{
    // Started by the first call and shared by all instances, so readings count from that moment.
    static QElapsedTimer origin = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return origin.elapsed();
}

QCoro::Task<void> SystemAppClock::sleep(std::chrono::milliseconds duration, CancellationToken token, QString)
{
    // A token cancelled earlier has already sent its signal, so without this check the sleep would
    // run its full length.
    if (token.isCancelled())
        co_return;
    WakerPtr waker(new detail::ClockWaker);
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, waker.get(), &detail::ClockWaker::woken);
    QObject::connect(token.notifier(), &detail::ClockWaker::woken, waker.get(), &detail::ClockWaker::woken);
    timer.start(std::max<qint64>(0, duration.count()));
    co_await qCoro(waker.get(), &detail::ClockWaker::woken);
}

VirtualAppClock::~VirtualAppClock()
{
    // A sleep that is never woken keeps its coroutine, and every caller awaiting it, allocated for good.
    // Each woken sleep removes itself from the list, and one started meanwhile ends at once.
    m_closing = true;
    // The entry leaves the list before its waker fires, since the resumed coroutine may change the
    // list itself.
    while (!m_sleepers.isEmpty()) {
        const QPointer<detail::ClockWaker> waker = m_sleepers.takeFirst().waker;
        if (waker)
            emit waker->woken();
    }
}

QCoro::Task<void> VirtualAppClock::sleep(std::chrono::milliseconds duration, CancellationToken token, QString purpose)
{
    // Recorded before the early return, so requestedDurationsMs() also reports sleeps that end at
    // once.
    m_requested.append({purpose, duration.count()});
    if (token.isCancelled() || m_closing)
        co_return;
    WakerPtr waker(new detail::ClockWaker);
    QObject::connect(token.notifier(), &detail::ClockWaker::woken, waker.get(), &detail::ClockWaker::woken);
    m_sleepers.append(Sleeper{m_nowMs + std::max<qint64>(0, duration.count()), duration.count(), purpose, m_sequence++,
        QPointer<detail::ClockWaker>(waker.get())});
    co_await qCoro(waker.get(), &detail::ClockWaker::woken);
    const auto* self = waker.get();
    // Needed after a cancellation; advance() has already erased the entries it wakes.
    m_sleepers.removeIf([self](const Sleeper& s) { return s.waker == self; });
}

void VirtualAppClock::advance(std::chrono::milliseconds by)
{
    // With sleeps due at 100 and 300, advancing from 0 by 250 wakes the first at 100. If it then
    // sleeps another 100, it wakes again at 200, and the clock ends at 250 with the other still
    // waiting.
    const qint64 target = m_nowMs + std::max<qint64>(0, by.count());
    for (;;) {
        QCoreApplication::processEvents();
        m_sleepers.removeIf([](const Sleeper& s) { return s.waker.isNull(); });
        auto next = std::min_element(m_sleepers.begin(), m_sleepers.end(), [](const Sleeper& a, const Sleeper& b) {
            return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.sequence < b.sequence;
        });
        if (next == m_sleepers.end() || next->dueMs > target)
            break;
        m_nowMs = std::max(m_nowMs, next->dueMs);
        QPointer<detail::ClockWaker> waker = next->waker;
        // Erased before the emit, because a resumed coroutine can append a sleep and invalidate
        // the iterator.
        m_sleepers.erase(next);
        if (waker)
            emit waker->woken();
    }
    m_nowMs = target;
    QCoreApplication::processEvents();
}

QList<VirtualAppClock::Sleeper> VirtualAppClock::pendingSleeps() const
{
    QList<Sleeper> out;
    for (const Sleeper& s : m_sleepers) {
        if (!s.waker.isNull())
            out.append(s);
    }
    std::stable_sort(out.begin(), out.end(), [](const Sleeper& a, const Sleeper& b) { return a.dueMs < b.dueMs; });
    return out;
}

qint64 VirtualAppClock::pendingDurationMs(const QString& purpose) const
{
    // Sequence numbers start at 0, so -1 lets the first match win. Waiting sleeps of 500 and then
    // 2000 with the same purpose give 2000.
    qint64 result = -1;
    qint64 latest = -1;
    for (const Sleeper& s : m_sleepers) {
        if (!s.waker.isNull() && s.purpose == purpose && s.sequence > latest) {
            latest = s.sequence;
            result = s.durationMs;
        }
    }
    return result;
}

QList<qint64> VirtualAppClock::requestedDurationsMs(const QString& purpose) const
{
    QList<qint64> out;
    for (const auto& [p, d] : m_requested) {
        if (p == purpose)
            out.append(d);
    }
    return out;
}

} // namespace fernwake
