/*
 * Polls a condition while running the Qt event loop on the calling thread, until it holds or the
 * limit passes.
 */
#include "harness/Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace fernwake::testing {

::testing::AssertionResult waitUntil(
    const std::function<bool()>& condition, std::chrono::milliseconds limit, std::string_view what)
{
    const QDeadlineTimer deadline(limit);
    // Tested ahead of the deadline, so a condition that already holds succeeds even with a zero
    // limit.
    while (!condition()) {
        if (deadline.hasExpired()) {
            // Asked once more, since it may have come true just after the loop's own test.
            if (condition())
                break;
            return ::testing::AssertionFailure()
                << std::string(what) << " still did not hold after " << limit.count() << " ms";
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Leaves the processor to the engine and server threads a test waits on.
        QThread::yieldCurrentThread();
    }
    return ::testing::AssertionSuccess();
}

} // namespace fernwake::testing
