#include "shell/FernwakeApplication.h"

#include "shell/DarkPalette.h"
#include "shell/DesktopRegistration.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowView.h"
#include "shell/SingleInstance.h"
#include "shell/TrayController.h"

#include "kit/KitFonts.h"
#include "state/AppState.h"
#include "state/desktop/DesktopPlatformCalls.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>
#include <QtConcurrent>

#include <cstdio>

namespace fernwake {

namespace {

// With FERNWAKE_SHELL_PROBE naming a file, the window writes what it lists there at every change, so
// the end-to-end test can follow the real program from outside.
void attachProbe(const QString& path, AppState& state, MainWindow& window)
{
    auto write = [path, &state, &window] {
        QJsonArray transfers;
        for (const TransferItem& transfer : state.transfers()) {
            transfers.append(QJsonObject{{QStringLiteral("title"), transfer.parsedRelease.displayTitle},
                {QStringLiteral("infoHash"), transfer.infoHash}, {QStringLiteral("progress"), transfer.progress()},
                {QStringLiteral("finished"), transfer.isFinished()},
                {QStringLiteral("phase"), transfer.phase.displayText()}});
        }
        const QJsonObject probe{{QStringLiteral("windowVisible"), window.isVisible()},
            {QStringLiteral("section"), state.selectedSection().rawValue()},
            {QStringLiteral("sidebarWidth"), window.view()->shownSidebarWidth()},
            {QStringLiteral("online"), state.globalStats().isDaemonOnline}, {QStringLiteral("transfers"), transfers}};
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(probe).toJson(QJsonDocument::Compact));
            file.commit();
        }
    };
    QObject::connect(&state, &AppState::transfersChanged, &window, write);
    QObject::connect(&state, &AppState::globalStatsChanged, &window, write);
    QObject::connect(&state, &AppState::selectedSectionChanged, &window, write);
    QTimer::singleShot(0, &window, write);
}

void registerWithDesktop()
{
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

} // namespace

int runFernwake(int argc, char** argv)
{
    QApplication::setApplicationName(QStringLiteral("Fernwake"));
    QApplication::setOrganizationName(QStringLiteral("Fernwake"));
    QApplication::setApplicationVersion(QStringLiteral(FERNWAKE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("fernwake"));
    QApplication application(argc, argv);

    const QList<QUrl> urls = urlsFromArguments(application.arguments().mid(1), QDir::currentPath());
    SingleInstance instance;
    switch (instance.start(urls)) {
    case SingleInstance::Role::forwarded:
        return 0;
    case SingleInstance::Role::failed:
        std::fprintf(stderr, "fernwake: %s\n", qPrintable(instance.errorText()));
        return 1;
    case SingleInstance::Role::primary:
        break;
    }

    applyDarkLook(application);
    KitFonts::loadBundledFonts(KitFonts::bundledFontsDirectory());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/fernwake/fernwake.svg")));

    AppState state(AppStateServices::standard(std::make_shared<DesktopPlatformCalls>()));
    MainWindow window(state);
    auto raise = [&window] {
        window.show();
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.raise();
        window.activateWindow();
    };
    TrayController tray(state, raise);
    window.setKeepsRunningWhenClosed(tray.isAvailable());

    QObject::connect(&instance, &SingleInstance::urlsReceived, &window, [&state, raise](const QList<QUrl>& received) {
        raise();
        for (const QUrl& url : received) {
            state.handleIncomingURL(url);
        }
    });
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
    QTimer::singleShot(0, &window, [&state, urls] {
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
