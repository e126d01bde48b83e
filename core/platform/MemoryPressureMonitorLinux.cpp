/*
 * Watches the kernel's memory pressure file and emits pressureEvent when memory runs short.
 * start() picks one of two sources: a kernel trigger on the file or, where that is off or refused,
 * a timer that reads the averages. Both use parse() and levelFor() to turn the text into a level.
 * poll() reports only a rise over m_lastLevel, while onTrigger() reports on each wake-up. cancel()
 * releases the active source and returns to stopped, the one mode from which start() does any
 * work.
 */
#include "platform/MemoryPressureMonitor.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace fernwake {

namespace {

// A stall of 150 ms within a 2 s window raises the trigger; 2 s windows are what the kernel lets an
// unprivileged process ask for.
constexpr const char kTriggerLine[] = "some 150000 2000000";

std::optional<QByteArray> readPressureFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

MemoryPressureMonitor::MemoryPressureMonitor(QObject* parent)
    : MemoryPressureMonitor(Options{}, parent)
{ }

MemoryPressureMonitor::MemoryPressureMonitor(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{ }

MemoryPressureMonitor::~MemoryPressureMonitor()
{
    cancel();
}

std::optional<MemoryPressureReading> MemoryPressureMonitor::parse(const QByteArray& text)
{
    MemoryPressureReading reading;
    bool found = false;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || (fields.front() != "some" && fields.front() != "full"))
            continue;
        for (const QByteArray& field : fields) {
            if (!field.startsWith("avg10="))
                continue;
            bool ok = false;
            const double value = field.mid(6).toDouble(&ok);
            if (!ok)
                continue;
            (fields.front() == "some" ? reading.someAvg10 : reading.fullAvg10) = value;
            found = true;
        }
    }
    if (!found)
        return std::nullopt;
    return reading;
}

MemoryPressureLevel MemoryPressureMonitor::levelFor(const MemoryPressureReading& reading, const Options& options)
{
    // Full is tested first, so a reading past both limits counts as critical. A value equal to its
    // limit already counts.
    if (reading.fullAvg10 >= options.criticalFullAvg10)
        return MemoryPressureLevel::critical;
    if (reading.someAvg10 >= options.warningSomeAvg10)
        return MemoryPressureLevel::warning;
    return MemoryPressureLevel::normal;
}

MemoryPressureMonitor::Mode MemoryPressureMonitor::start()
{
    if (m_mode != Mode::stopped)
        return m_mode;
    // A failure here sticks: later calls return unavailable until cancel() resets the mode.
    if (!readPressureFile(m_options.pressureFile)) {
        m_mode = Mode::unavailable;
        return m_mode;
    }
    if (m_options.tryTrigger) {
        const QByteArray path = QFile::encodeName(m_options.pressureFile);
        const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        // Only the kernel's own pressure files take a trigger; writing to any other file would just
        // change it.
        struct statfs filesystem { };
        const bool onProc = fd >= 0 && ::fstatfs(fd, &filesystem) == 0 && filesystem.f_type == PROC_SUPER_MAGIC;
        if (fd >= 0 && !onProc) {
            ::close(fd);
        } else if (fd >= 0) {
            // sizeof counts the closing zero byte too, so 20 bytes are written. The trigger lasts
            // as long as this descriptor stays open, hence m_triggerFd keeps it.
            if (::write(fd, kTriggerLine, sizeof(kTriggerLine)) > 0) {
                m_triggerFd = fd;
                // The kernel signals a pressure trigger as POLLPRI, which Qt delivers through the
                // Exception type.
                m_notifier = new QSocketNotifier(fd, QSocketNotifier::Exception, this);
                connect(m_notifier, &QSocketNotifier::activated, this, &MemoryPressureMonitor::onTrigger);
                m_mode = Mode::trigger;
                return m_mode;
            }
            ::close(fd);
        }
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(m_options.pollInterval);
    connect(m_timer, &QTimer::timeout, this, &MemoryPressureMonitor::poll);
    m_timer->start();
    m_mode = Mode::polling;
    return m_mode;
}

void MemoryPressureMonitor::cancel()
{
    if (m_notifier) {
        // The notifier goes before the descriptor is closed, so that Qt does not watch a number
        // that another open could reuse.
        m_notifier->setEnabled(false);
        delete m_notifier;
        m_notifier = nullptr;
    }
    if (m_triggerFd >= 0) {
        ::close(m_triggerFd);
        m_triggerFd = -1;
    }
    if (m_timer) {
        m_timer->stop();
        delete m_timer;
        m_timer = nullptr;
    }
    if (m_mode != Mode::stopped)
        m_mode = Mode::stopped;
    m_lastLevel = MemoryPressureLevel::normal;
}

void MemoryPressureMonitor::poll()
{
    const auto text = readPressureFile(m_options.pressureFile);
    if (!text)
        return;
    const auto reading = parse(*text);
    if (!reading)
        return;
    const MemoryPressureLevel level = levelFor(*reading, m_options);
    // The comparison needs the enum values to grow with severity. Readings of warning, warning,
    // critical, warning, critical emit events for the first, third and fifth.
    const bool rose = static_cast<int>(level) > static_cast<int>(m_lastLevel);
    m_lastLevel = level;
    if (rose)
        emit pressureEvent(level);
}

void MemoryPressureMonitor::onTrigger()
{
    // The trigger says a stall happened; the file says how bad the last ten seconds were.
    MemoryPressureLevel level = MemoryPressureLevel::warning;
    // Warning is the floor: a file that cannot be read or parsed still leads to an event.
    if (const auto text = readPressureFile(m_options.pressureFile)) {
        if (const auto reading = parse(*text);
            reading && levelFor(*reading, m_options) == MemoryPressureLevel::critical)
            level = MemoryPressureLevel::critical;
    }
    m_lastLevel = level;
    emit pressureEvent(level);
}

} // namespace fernwake
