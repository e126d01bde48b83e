#include <QApplication>

#include <gtest/gtest.h>

// One Qt application for the whole test program: coroutines, sockets, timers and widgets all need an
// event loop. QT_QPA_PLATFORM=offscreen keeps widget tests headless.
int main(int argc, char** argv)
{
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
