#pragma once

// The memory-pressure source, from the kernel's pressure-stall information (/proc/pressure/memory). Where
// the kernel lets this process set a PSI trigger, the monitor waits on it; otherwise it reads the file
// every two seconds. It reports only the two raised levels: warning when tasks stalled on memory for a
// noticeable share of the last ten seconds ("some"), critical when all tasks stalled ("full").

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;

namespace fernwake {

enum class MemoryPressureLevel { normal, warning, critical };

struct MemoryPressureReading {
    double someAvg10 = 0; // percent of the last 10 s in which some task waited for memory
    double fullAvg10 = 0; // percent in which every task waited

    bool operator==(const MemoryPressureReading& other) const = default;
};

class MemoryPressureMonitor : public QObject {
    Q_OBJECT

public:
    enum class Mode { stopped, trigger, polling, unavailable };

    struct Options {
        QString pressureFile = QStringLiteral("/proc/pressure/memory");
        std::chrono::milliseconds pollInterval{2000};
        // Thresholds in percent of avg10.
        double warningSomeAvg10 = 10.0;
        double criticalFullAvg10 = 10.0;
        // Whether to try a PSI trigger before falling back to reading the file.
        bool tryTrigger = true;
    };

    explicit MemoryPressureMonitor(QObject* parent = nullptr);
    explicit MemoryPressureMonitor(Options options, QObject* parent = nullptr);
    ~MemoryPressureMonitor() override;

    // Starts watching. The mode says how: a trigger, polling, or unavailable when the file cannot be read.
    Mode start();
    void cancel();
    Mode mode() const { return m_mode; }
    // The level of the last reading (normal before the first).
    MemoryPressureLevel currentLevel() const { return m_lastLevel; }

    // The "some" and "full" avg10 figures of a pressure file's text; nullopt when the text has neither.
    static std::optional<MemoryPressureReading> parse(const QByteArray& text);
    static MemoryPressureLevel levelFor(const MemoryPressureReading& reading, const Options& options);

signals:
    // Warning or critical only, each time the pressure rises to that level.
    void pressureEvent(fernwake::MemoryPressureLevel level);

private:
    void poll();
    void onTrigger();

    Options m_options;
    Mode m_mode = Mode::stopped;
    MemoryPressureLevel m_lastLevel = MemoryPressureLevel::normal;
    int m_triggerFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace fernwake
