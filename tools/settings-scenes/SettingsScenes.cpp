// The settings and companion screens in seeded states, for scripts/screenshots: settings clean and with
// unsaved edits, a bound interface that is offline, the whole form, the update card in each updater
// state, and the companion screen with and without the player and with nothing playable.
//
//     fernwake-settings-scenes --screenshots DIR     renders <scene>@<ratio>x.png (ratio: QT_SCALE_FACTOR)
//     fernwake-settings-scenes                       opens the seeded window to look at
//
// The controller is the real one; the engine is a scripted stand-in reporting six transfers, so the
// pictures are the same at every run.

#include "fakes/EngineTestSupport.h"
#include "fakes/SeededSession.h"
#include "harness/ControllerHarness.h"
#include "scene-shots/SceneShots.h"

#include "kit/KitPopUpPicker.h"
#include "kit/KitStepper.h"
#include "screens/companion/GlowreelCompanionView.h"
#include "screens/settings/SettingsView.h"

#include "kit/KitFonts.h"
#include "kit/KitMotion.h"
#include "kit/KitSwitch.h"
#include "kit/MetallicSectionCard.h"
#include "kit/MetallicTheme.h"
#include "shell/DarkPalette.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowView.h"
#include "shell/ScreenSet.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <QCoroTask>

#include <cstdio>
#include <functional>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

// The screens this program shows in the window.
ScreenSet settingsScreens()
{
    ScreenSet screens;
    screens.add(AppSection::settings, makeScreen<SettingsView>)
        .add(AppSection::glowreel, makeScreen<GlowreelCompanionView>);
    return screens;
}

// The window's canvas behind a screen or card rendered on its own.
class Backdrop : public QWidget {
public:
    // The layout makes the content a child of the backdrop, so deleting the backdrop after its
    // shot deletes the content too. The padding is the same on all four sides; with 0 the content
    // covers the backdrop edge to edge.
    explicit Backdrop(QWidget* content, int padding)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(padding, padding, padding, padding);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The gradient is built from the current rectangle at each paint, so it spans the whole
        // backdrop after any resize.
        painter.fillRect(rect(), MetallicTheme::canvasGradient().brush(QRectF(rect())));
    }
};

// Gives the screen in the window's detail area as the type asked for, or null when another type or
// no screen is there. Callers have to check before using it.
template <typename Screen>
Screen* screenOf(MainWindowView* view)
{
    return qobject_cast<Screen*>(view->detailScreen());
}

// Types into a field as the user would, then leaves it.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    // With the old value selected, the typed keys replace it instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    edit->clearFocus();
}

// Lists the scenes without building any. The build functions run later, one by one in list order,
// while the shots are written, so the controllers and the platform passed in must outlive that.
// Order matters because scenes on the same controller share its state: what one build sets is
// still there for the next unless it is reset.
QList<sceneshots::Shot> scenes(AppState& state, AppState& offline, AppState& empty, RecordingPlatformCalls& platform)
{
    QList<sceneshots::Shot> list;
    // Makes a build function for a whole window on one section. The controller is held by
    // reference and the rest by value, since the returned function runs after this call has ended.
    // The optional hook gets the finished window and can work its controls before the picture is
    // taken.
    auto window = [](AppState& s, AppSection section, QSize size, std::function<void(MainWindowView&)> after = {}) {
        return [&s, section, size, after]() -> QWidget* {
            // The section is set and the other three values are cleared before the window is made,
            // because the controller is shared and an inspector, prompt or toast left by an
            // earlier scene would show up here.
            s.setSelectedSection(section);
            s.setInspectedTransferID(std::nullopt);
            s.setGlowreelPromoEpisodeTitle(std::nullopt);
            s.setToastBanner(std::nullopt);
            auto* view = new MainWindowView(s, settingsScreens());
            view->setAttribute(Qt::WA_DontShowOnScreen);
            view->resize(size);
            // The window is shown at its final size and its events are handled before the hook
            // runs, so that clicks meant for a control's position find the layout already done.
            view->show();
            QCoreApplication::processEvents();
            if (after)
                after(*view);
            return view;
        };
    };
    const QSize large(1240, 790);
    const QSize small(880, 600);

    list.append({QStringLiteral("settings-clean-1240x790"), large, window(state, AppSection::settings, large)});
    list.append({QStringLiteral("settings-clean-880x600"), small, window(state, AppSection::settings, small)});
    list.append({QStringLiteral("settings-unsaved-1240x790"), large,
        window(state, AppSection::settings, large, [](MainWindowView& view) {
            auto* settings = screenOf<SettingsView>(&view);
            if (!settings)
                return;
            // The edits go through the real controls with simulated keys and clicks, so the form
            // reacts to them as it does to a user. Each build creates a new settings view, and the
            // hook runs on that one alone.
            typeInto(settings->downloadCapField(), QStringLiteral("2500"));
            typeInto(settings->proxyField(), QStringLiteral("socks5://127.0.0.1:1080"));
            QTest::mouseClick(settings->autoPauseToggle(), Qt::LeftButton);
            // Without a position the click would land in the middle of the whole stepper, so it is
            // aimed at the centre of the part that counts up.
            QTest::mouseClick(settings->seedRatioStepper(), Qt::LeftButton, {},
                settings->seedRatioStepper()->upRect().center().toPoint());
            QTest::mouseClick(settings->dhtToggle(), Qt::LeftButton);
        })});
    list.append(
        {QStringLiteral("settings-interface-offline-1240x790"), large, window(offline, AppSection::settings, large)});
    // The interface picker's menu with a lock on a tunnel that is down.
    list.append({QStringLiteral("settings-interface-menu"), QSize(), [&offline]() -> QWidget* {
                     // The picture shows the menu alone, but the view that built it has to stay
                     // alive while it is rendered. The static pointer keeps the view past the
                     // return; deleting it at the top replaces it should the scene be built again.
                     static SettingsView* settings = nullptr;
                     delete settings;
                     settings = new SettingsView(offline);
                     settings->setAttribute(Qt::WA_DontShowOnScreen);
                     settings->show();
                     QMenu* menu = settings->interfacePicker()->buildMenu();
                     // Taken off its parent and given plain widget flags, the menu no longer
                     // behaves as a pop-up and can be shown and grabbed like any other widget. It
                     // also then belongs to the shot, which is deleted once it is rendered.
                     menu->setParent(nullptr, Qt::Widget);
                     menu->setMinimumWidth(250);
                     return menu;
                 }});
    // The whole form, the update card included, on the window's canvas.
    list.append({QStringLiteral("settings-full"), QSize(1000, 0), [&state]() -> QWidget* {
                     auto* settings = new SettingsView(state);
                     auto* backdrop = new Backdrop(settings, 0);
                     backdrop->setAttribute(Qt::WA_DontShowOnScreen);
                     // The final height is not known yet, so the form is first laid out at the
                     // right width and a provisional height of 600.
                     backdrop->resize(1000, 600);
                     backdrop->show();
                     QCoreApplication::processEvents();
                     auto* scroll = settings->findChild<QScrollArea*>();
                     // The scroll area's inner widget reports the height of the whole form.
                     // Growing the backdrop to it shows everything in one picture; the zero height
                     // in the shot's size then tells the writer to keep this size instead of
                     // choosing one.
                     const int full = scroll->widget()->sizeHint().height();
                     backdrop->resize(1000, full);
                     return backdrop;
                 }});

    // The update card in each updater state.
    RuntimeMemoryTelemetry telemetry;
    telemetry.appResidentMB = 42.4;
    telemetry.daemonResidentMB = 10.6;
    AppReleaseInfo release;
    release.version = QStringLiteral("1.2.0");
    StagedAppUpdate staged;
    staged.release = release;
    // Each name becomes the end of a file name, so "idle" is written as settings-update-idle.
    // Names must stay distinct, or a later picture would overwrite an earlier one.
    const QList<QPair<QString, AppUpdateState>> states{
        {QStringLiteral("idle"), AppUpdateState::idle()},
        {QStringLiteral("checking"), AppUpdateState::checking()},
        {QStringLiteral("up-to-date"), AppUpdateState::upToDate(QStringLiteral("1.1.2"))},
        {QStringLiteral("available"), AppUpdateState::available(release)},
        {QStringLiteral("downloading"), AppUpdateState::downloading(0.437, QStringLiteral("1.2.0"))},
        {QStringLiteral("verifying"), AppUpdateState::verifying(QStringLiteral("1.2.0"))},
        {QStringLiteral("ready-to-restart"), AppUpdateState::readyToRestart(staged)},
        {QStringLiteral("failed"),
            AppUpdateState::failed(QStringLiteral("The update's signature does not match the publisher key."))},
        {QStringLiteral("failed-long"),
            AppUpdateState::failed(QStringLiteral(
                "Could not reach https://updates.example.org/api/health: the connection was refused by the host "
                "after 3 attempts; check the network or try again later."))},
    };
    for (const auto& entry : states) {
        // Copied so that the build function can capture it by value: the list of states is gone by
        // the time the functions run.
        const AppUpdateState updateState = entry.second;
        list.append({QStringLiteral("settings-update-") + entry.first, QSize(900, 0),
            [&state, updateState, telemetry]() -> QWidget* {
                auto* card = new UpdateStatusCard(state);
                // The state is handed to the card directly, so no updater has to reach it and the
                // controller is left as it was.
                card->present(updateState, telemetry);
                auto* section = new MetallicSectionCard(
                    QStringLiteral("Software Update & Status"), QStringLiteral("arrow.triangle.2.circlepath"), card);
                auto* backdrop = new Backdrop(section, 20);
                // A wrapped failure is as tall as it is at this width, not at the text's own widest.
                const int height =
                    backdrop->hasHeightForWidth() ? backdrop->heightForWidth(900) : backdrop->sizeHint().height();
                // The width matches the 900 in the shot's size. The height there is 0, so the
                // writer keeps the height worked out here.
                backdrop->resize(900, height);
                return backdrop;
            }});
    }

    // Has to stay ahead of the next scene, which sets the player's path on the shared platform and
    // does not take it back.
    list.append(
        {QStringLiteral("companion-player-missing-1240x790"), large, window(state, AppSection::glowreel, large)});
    list.append({QStringLiteral("companion-player-found-1240x790"), large, [&state, &platform, window, large] {
                     platform.glowreelApp =
                         QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/com.glowreel.macos.desktop"));
                     // The path is set first, then the snapshot is refreshed, and only then is the
                     // window built, so the screen starts from a controller that has had a chance
                     // to see the player.
                     run(state.refreshEngineSnapshot());
                     QWidget* view = window(state, AppSection::glowreel, large)();
                     return view;
                 }});
    // Relies on the scene before it: the path set there is still in place, so this one needs no
    // setup of its own.
    list.append({QStringLiteral("companion-player-found-880x600"), small, window(state, AppSection::glowreel, small)});
    list.append({QStringLiteral("companion-empty-1240x790"), large, window(empty, AppSection::glowreel, large)});
    return list;
}

} // namespace

// Starts three controllers, waits for the seeded one to be ready and then either opens the window
// or writes the shots. Returns 0 when each shot was written, 1 when one failed or the engine did
// not come up, and 2 for a command line without a folder.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    applyDarkLook(application);
    // The screens register with the window from their own objects; naming them links those in.
    if (!GlowreelCompanionView::staticMetaObject.className() || !SettingsView::staticMetaObject.className())
        return 1;
    KitFonts::loadBundledFonts(QStringLiteral(FERNWAKE_APP_FONTS_DIR));

    ControllerHarness harness;
    SeededEngine engine(lifelikeTorrents(), lifelikeTotals(), harness.temp.filePath(QStringLiteral("downloads")));
    harness.engineBinary = engine.binaryPath();
    EngineConfiguration config = harness.baseConfig();
    // No interface lock here, in contrast to the offline controller below, whose settings name
    // one.
    config.bindNetworkInterface.clear();
    harness.storeConfig(config);
    AppState& state = harness.start(ControllerHarness::Engine::real);
    // Takes a snapshot on every poll and goes on once all six transfers are listed and the daemon
    // counts as online. Rendering sooner would give pictures that depend on timing; after 60
    // seconds the program gives up.
    if (!waitUntil(
            [&] {
                harness.snapshot();
                return state.transfers().size() == 6 && state.globalStats().isDaemonOnline;
            },
            std::chrono::seconds(60))) {
        std::fprintf(stderr, "fernwake-settings-scenes: the seeded engine did not answer\n");
        return 1;
    }

    // A controller whose settings lock a tunnel that is down, and one with nothing to play.
    ControllerHarness offlineHarness;
    EngineConfiguration locked = offlineHarness.baseConfig();
    locked.bindNetworkInterface = QStringLiteral("wg0");
    // Stored before the start, so the lock is already in the settings when the controller comes
    // up.
    offlineHarness.storeConfig(locked);
    AppState& offline = offlineHarness.start(ControllerHarness::Engine::missing);
    ControllerHarness emptyHarness;
    AppState& empty = emptyHarness.start(ControllerHarness::Engine::missing);

    const sceneshots::ShotRequest request = sceneshots::readShotRequest("fernwake-settings-scenes");
    if (request.kind == sceneshots::ShotRequest::Kind::browse) {
        state.setSelectedSection(AppSection::settings);
        MainWindow window(state, settingsScreens());
        window.show();
        return QApplication::exec();
    }
    if (request.kind == sceneshots::ShotRequest::Kind::usage)
        return 2;
    // The shots hold references to all three controllers, so the harnesses are stopped after the
    // last one is written.
    const bool ok = sceneshots::writeShots(
        "fernwake-settings-scenes", request.directory, scenes(state, offline, empty, *harness.platform));
    emptyHarness.stop();
    offlineHarness.stop();
    harness.stop();
    return ok ? 0 : 1;
}
