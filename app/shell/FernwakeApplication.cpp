/*
 * Runs the program from the command line to the exit code. The start first settles whether another
 * instance takes the links; only the primary one goes on to build the state, the window and the
 * tray, which share that one AppState by reference. Work that can wait is posted to the event
 * loop: links, then desktop registration on a worker thread. Signals, the Quit command and closing
 * without a tray meet in MainWindow::quitApplication, and the state is shut down once on the way
 * out.
 */
#include "shell/FernwakeApplication.h"

#include "shell/DarkPalette.h"
#include "shell/DesktopRegistration.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowView.h"
#include "shell/SingleInstance.h"
#include "shell/StartFailure.h"
#include "shell/TrayController.h"

#include "kit/KitFonts.h"
#include "platform/AtomicFile.h"
#include "state/AppState.h"
#include "state/desktop/DesktopPlatformCalls.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QTextStream>
#include <QTimer>
#include <QtConcurrent>

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>

namespace fernwake {

namespace {

// With FERNWAKE_SHELL_PROBE naming a file, the window writes what it lists there at every change, so
// the end-to-end test can follow the real program from outside.
void attachProbe(const QString& path, AppState& state, MainWindow& window)
{
    // Wall-clock time of the first paint, for the start-up benchmark.
    auto firstPaintNs = std::make_shared<qint64>(0);
    // The time sits in a shared pointer because this handler stores it and the writer below reads
    // it, and both outlive attachProbe.
    QObject::connect(window.view(), &MainWindowView::firstPainted, &window, [firstPaintNs] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        *firstPaintNs = static_cast<qint64>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    });
    auto write = [path, &state, &window, firstPaintNs] {
        QJsonArray transfers;
        for (const TransferItem& transfer : state.transfers()) {
            transfers.append(QJsonObject{{QStringLiteral("title"), transfer.parsedRelease.displayTitle},
                {QStringLiteral("infoHash"), transfer.infoHash}, {QStringLiteral("progress"), transfer.progress()},
                {QStringLiteral("finished"), transfer.isFinished()},
                {QStringLiteral("phase"), transfer.phase.displayText()}});
        }
        // firstPaintNs goes out as a string: JSON numbers are doubles, exact only up to about
        // 9.0e15, while nanoseconds since 1970 are above 1.7e18.
        const QJsonObject probe{{QStringLiteral("windowVisible"), window.isVisible()},
            {QStringLiteral("section"), state.selectedSection().rawValue()},
            {QStringLiteral("sidebarWidth"), window.view()->shownSidebarWidth()},
            {QStringLiteral("online"), state.globalStats().isDaemonOnline},
            {QStringLiteral("firstPaintNs"), QString::number(*firstPaintNs)}, {QStringLiteral("transfers"), transfers}};
        (void)AtomicFile::write(path, QJsonDocument(probe).toJson(QJsonDocument::Compact));
    };
    QObject::connect(&state, &AppState::transfersChanged, &window, write);
    QObject::connect(&state, &AppState::globalStatsChanged, &window, write);
    QObject::connect(&state, &AppState::selectedSectionChanged, &window, write);
    // Queued, so the file is written from the event loop, after the paint has ended and the
    // handler above has stored its time.
    QObject::connect(window.view(), &MainWindowView::firstPainted, &window, write, Qt::QueuedConnection);
    // Gives the file a first content even if no signal ever comes.
    QTimer::singleShot(0, &window, write);
}

void registerWithDesktop()
{
    // The paths are read here and copied into the task, so the worker touches no application
    // object. With the program in /usr/bin the icon resolves to
    // /usr/share/icons/hicolor/scalable/apps/fernwake.svg; cleanPath only edits the text and does
    // not check that the file exists.
    const QString executable = QCoreApplication::applicationFilePath();
    const QString icon = QDir::cleanPath(
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/icons/hicolor/scalable/apps/fernwake.svg"));
    const QString folder = DesktopRegistration::userApplicationsFolder();
    // xdg-mime is a shell script that takes a while: off the main thread, after the window is up.
    (void)QtConcurrent::run([executable, icon, folder] {
        const auto outcome =
            DesktopRegistration::registerApplication(executable, icon, folder, DesktopRegistration::systemXdgMime());
        if (outcome.error) {
            std::fprintf(stderr, "fernwake: %s\n", qPrintable(*outcome.error));
        }
    });
}

// SIGTERM (a session ending, kill) and SIGINT quit through the event loop like the Quit command, so
// the controller stops the engine on the way out instead of leaving it running. The handler only
// writes a byte; the notifier does the rest on the main thread.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed; no Qt
// call, allocation or lock may be added here.
void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(gSignalPipe[1], &byte, 1);
}

void quitOnSignals(QObject* owner)
{
    // Without the socket pair no handler is installed, so both signals keep their default action
    // and end the process. Close-on-exec keeps the sockets out of child processes.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char byte = 0;
        // The byte has to be taken out, or the notifier would fire again and again.
        [[maybe_unused]] const auto read = ::read(gSignalPipe[0], &byte, 1);
        MainWindow::quitApplication();
    });
    // Installed last, when the sockets exist and the notifier listens. SA_RESTART lets many system
    // calls interrupted by the signal resume instead of failing with EINTR.
    struct sigaction action { };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

int runFernwake(int argc, char** argv, ScreenSet screens)
{
    QApplication::setApplicationName(QStringLiteral("Fernwake"));
    QApplication::setOrganizationName(QStringLiteral("Fernwake"));
    QApplication::setApplicationVersion(QStringLiteral(FERNWAKE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("fernwake"));
    QApplication application(argc, argv);

    // Needs the QApplication, which has removed Qt's own options from the arguments. The current
    // folder is passed along for arguments given relative to it.
    const QList<QUrl> urls = urlsFromArguments(application.arguments().mid(1), QDir::currentPath());
    SingleInstance instance;
    // Decided before any AppState exists, so a start that only hands its links over never creates
    // a second controller.
    switch (instance.start(urls)) {
    case SingleInstance::Role::forwarded:
        return 0;
    case SingleInstance::Role::failed: {
        std::fprintf(stderr, "fernwake: %s\n", qPrintable(instance.errorText()));
        makeStartFailureDialog(
            startFailureNotice(instance.errorText(), instance.foundRunningInstance(), !urls.isEmpty()))
            ->exec();
        return 1;
    }
    case SingleInstance::Role::primary:
        break;
    }

    quitOnSignals(&application);
    applyDarkLook(application);
    KitFonts::loadBundledFonts(KitFonts::bundledFontsDirectory());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/fernwake/fernwake.svg")));

    // Declared before the window and the tray because both hold a reference to it: locals are
    // destroyed in reverse order, so the state goes last.
    AppState state(desktopAppStateServices());
    MainWindow window(state, std::move(screens));
    auto raise = [&window] {
        window.show();
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.raise();
        window.activateWindow();
    };
    TrayController tray(state, raise);
    // Without a tray the window must not merely hide on close, as no tray icon would be left to
    // bring it back or quit.
    window.setKeepsRunningWhenClosed(tray.isAvailable());

    // A later start is answered only once its links are on disk; the controller then handles them.
    instance.setLinkKeeper([&state](const QList<QUrl>& received) { return state.receiveHandedOverLinks(received); });
    QObject::connect(&instance, &SingleInstance::urlsReceived, &window, [raise](const QList<QUrl>&) { raise(); });
    // The flag makes the shutdown run once, whether aboutToQuit or the check after exec gets there
    // first.
    bool shutDown = false;
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &state, [&state, &shutDown] {
        if (!shutDown) {
            shutDown = true;
            state.shutdownForTermination();
        }
    });
    if (const QString probe = qEnvironmentVariable("FERNWAKE_SHELL_PROBE"); !probe.isEmpty()) {
        attachProbe(probe, state, window);
    }

    window.show();
    // Posted, so it runs once the event loop is going. Links kept from earlier hand-overs are
    // resumed before those of this command line.
    QTimer::singleShot(0, &window, [&state, urls] {
        state.resumeHandedOverLinks();
        for (const QUrl& url : urls) {
            state.handleIncomingURL(url);
        }
        registerWithDesktop();
    });
    const int result = QApplication::exec();
    if (!shutDown) {
        shutDown = true;
        state.shutdownForTermination();
    }
    return result;
}

} // namespace fernwake
