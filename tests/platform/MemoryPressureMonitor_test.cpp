// The memory-pressure source: reading the kernel's pressure text, the two levels, polling a pressure
// file that the test writes, and the trigger where the kernel allows one.

#include "platform/MemoryPressureMonitor.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fernwake;
using namespace fernwake::testing;
using namespace std::chrono_literals;

namespace {

// Only the two avg10 figures vary. They are written with two decimals, so 9.99 stays just under 10
// in the text instead of being rounded up to it.
QByteArray pressureText(double some, double full)
{
    return QStringLiteral(
        "some avg10=%1 avg60=0.00 avg300=0.00 total=12\nfull avg10=%2 avg60=0.00 avg300=0.00 total=3\n")
        .arg(some, 0, 'f', 2)
        .arg(full, 0, 'f', 2)
        .toLatin1();
}

// Replaces the whole content in place. The text is flushed when the QFile goes out of scope, so a
// poll after this call finds it complete.
void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

} // namespace

TEST(MemoryPressureMonitor, ReadsTheKernelsTextAndItsTwoLevels)
{
    struct Case {
        QByteArray text;
        std::optional<MemoryPressureReading> reading;
        MemoryPressureLevel level;
    };
    // With the default options the warning bound is inclusive: 9.99 is still normal and 10 is a
    // warning. A text without a "full" line reads as full = 0, while an empty or garbled text
    // gives no reading at all.
    const QList<Case> cases{
        {pressureText(0, 0), MemoryPressureReading{0, 0}, MemoryPressureLevel::normal},
        {pressureText(9.99, 0), MemoryPressureReading{9.99, 0}, MemoryPressureLevel::normal},
        {pressureText(10, 0), MemoryPressureReading{10, 0}, MemoryPressureLevel::warning},
        {pressureText(55.5, 12.25), MemoryPressureReading{55.5, 12.25}, MemoryPressureLevel::critical},
        {"some avg10=3.00 avg60=0.00 avg300=0.00 total=1\n", MemoryPressureReading{3, 0}, MemoryPressureLevel::normal},
        {"", std::nullopt, MemoryPressureLevel::normal},
        {"some avg10=abc\nnothing here\n", std::nullopt, MemoryPressureLevel::normal},
    };
    const MemoryPressureMonitor::Options options;
    for (const Case& c : cases) {
        const auto reading = MemoryPressureMonitor::parse(c.text);
        EXPECT_EQ(reading, c.reading) << c.text.toStdString();
        // Rows without a reading carry a level only to fill the field; it is not compared.
        if (reading) {
            EXPECT_EQ(MemoryPressureMonitor::levelFor(*reading, options), c.level) << c.text.toStdString();
        }
    }
}

TEST(MemoryPressureMonitor, PollingReportsEachRiseOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("memory");
    // The file has to exist and read zero before the start, so that the first write below is a
    // rise from normal.
    writeText(path, pressureText(0, 0));
    MemoryPressureMonitor::Options options;
    options.pressureFile = path;
    options.pollInterval = 20ms;
    MemoryPressureMonitor monitor(options);
    QList<MemoryPressureLevel> events;
    QObject::connect(&monitor, &MemoryPressureMonitor::pressureEvent, [&](MemoryPressureLevel l) { events << l; });
    // A regular file takes no trigger: the monitor reads it instead.
    ASSERT_EQ(monitor.start(), MemoryPressureMonitor::Mode::polling);

    writeText(path, pressureText(20, 0));
    ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events.back(), MemoryPressureLevel::warning);
    writeText(path, pressureText(60, 30));
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events.back(), MemoryPressureLevel::critical);
    // Falling back is not reported; rising again is.
    writeText(path, pressureText(0, 0));
    // This wait makes sure that a poll has seen the fall. Without it the next write could replace
    // the zero unseen, and 15 would look like a step down from critical to warning, which raises
    // no event.
    ASSERT_TRUE(waitUntil([&] { return monitor.currentLevel() == MemoryPressureLevel::normal; }));
    EXPECT_EQ(events.size(), 2);
    writeText(path, pressureText(15, 0));
    ASSERT_TRUE(waitUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events.back(), MemoryPressureLevel::warning);

    monitor.cancel();
    EXPECT_EQ(monitor.mode(), MemoryPressureMonitor::Mode::stopped);
}

TEST(MemoryPressureMonitor, MissingFileIsUnavailableAndTheKernelFileIsWatched)
{
    MemoryPressureMonitor::Options missing;
    missing.pressureFile = QStringLiteral("/nonexistent/pressure/memory");
    MemoryPressureMonitor none(missing);
    // A path that cannot be opened is told through the returned mode, and no event loop is needed
    // to learn it.
    EXPECT_EQ(none.start(), MemoryPressureMonitor::Mode::unavailable);

    if (!QFileInfo::exists(QStringLiteral("/proc/pressure/memory")))
        GTEST_SKIP() << "this kernel has no pressure-stall information";
    MemoryPressureMonitor real;
    const auto mode = real.start();
    // The kernel may refuse a trigger to this process, so the fallback to polling counts as
    // success too.
    EXPECT_TRUE(mode == MemoryPressureMonitor::Mode::trigger || mode == MemoryPressureMonitor::Mode::polling);
    real.cancel();
}
