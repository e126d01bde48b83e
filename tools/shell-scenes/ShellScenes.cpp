// The main window and the tray's pop-over in a seeded state, for scripts/screenshots: every sidebar
// form, every section, every overlay and the delete question, at the default size and at the minimum.
//
//     fernwake-shell-scenes --screenshots DIR     renders <scene>@<ratio>x.png (ratio: QT_SCALE_FACTOR)
//     fernwake-shell-scenes                       opens the seeded window to look at
//
// The controller is the real one; the engine is a scripted stand-in reporting six transfers, so the
// pictures are the same at every run.

#include "fakes/SeededSession.h"
#include "harness/ShellHarness.h"
#include "scene-shots/SceneShots.h"

#include "screens/Screens.h"
#include "shell/DarkPalette.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowView.h"
#include "shell/MenuBarPopover.h"
#include "shell/Overlays.h"

#include "kit/KitFonts.h"
#include "kit/KitMotion.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>

#include <atomic>
#include <cstdio>
#include <functional>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

// Differs from a shot in that its build function is given the controller. The main function binds
// the two together when it turns scenes into shots.
struct Scene {
    QString name;
    QSize size; // empty: the widget's own size
    std::function<QWidget*(AppState&)> build;
};

// Puts the shared controller back to a known start before a scene applies its own changes, so a
// compact sidebar or a toast from one picture does not carry over into the next. A scene that
// changes another value on this controller needs that value added here. A found update is not
// undone.
void resetState(AppState& state)
{
    state.setSelectedSection(AppSection::transfers);
    state.setSidebarMode(SidebarDisplayMode::expanded);
    state.setSidebarCustomWidth(std::nullopt);
    state.setInspectedTransferID(std::nullopt);
    state.setGlowreelPromoEpisodeTitle(std::nullopt);
    state.setToastBanner(std::nullopt);
    state.setPendingDeleteTransfer(std::nullopt);
}

// The update manifest server answers only once the pill scenes ask for it.
std::atomic<bool> gOfferRelease{false};

// Brings the controller to the point where a newer release is on offer. The first call opens the
// manifest server's answer, starts a check and waits up to ten seconds; later calls find the offer
// in place and skip the check. If the wait runs out, the next call tries again.
void offerUpdate(AppState& state)
{
    if (state.updateState().kind() != AppUpdateState::Kind::available) {
        // Set before the check starts, since the server answers 404 until it is true.
        gOfferRelease = true;
        state.checkForUpdates(true);
        waitUntil(
            [&] { return state.updateState().kind() == AppUpdateState::Kind::available; }, std::chrono::seconds(10));
    }
    // Cleared after the wait, so that a banner raised during the check does not cover the picture.
    state.setToastBanner(std::nullopt);
}

// Lists the scenes in the order they are built: fifteen for each of the two sizes, four with the
// update offer and four single ones, 38 in all. Nothing is built here; each function runs when its
// shot is written.
QList<Scene> scenes()
{
    QList<Scene> list;
    const QList<QPair<QString, QSize>> sizes{
        {QStringLiteral("1240x790"), QSize(1240, 790)}, {QStringLiteral("880x600"), QSize(880, 600)}};
    for (const auto& [suffix, size] : sizes) {
        // Makes a build function from a setup step on the controller and an optional step on the
        // finished window. The reset comes first so the setup can override it, and the window is
        // created last so it starts from the prepared state.
        auto window = [](std::function<void(AppState&)> setup, std::function<void(MainWindowView&)> after = {}) {
            return [setup, after](AppState& state) -> QWidget* {
                resetState(state);
                setup(state);
                auto* view = new MainWindowView(state, fernwakeScreens());
                if (after) {
                    // The hook works on a window of known size, whichever size the shot has, so a
                    // fixed position such as (400, 300) lies inside it. The writer applies the
                    // shot's own size afterwards.
                    view->resize(1240, 790);
                    after(*view);
                }
                return view;
            };
        };
        list.append({QStringLiteral("window-expanded-") + suffix, size, window([](AppState&) {})});
        list.append({QStringLiteral("window-compact-") + suffix, size,
            window([](AppState& s) { s.setSidebarMode(SidebarDisplayMode::compact); })});
        list.append({QStringLiteral("window-hidden-") + suffix, size,
            window([](AppState& s) { s.setSidebarMode(SidebarDisplayMode::hidden); })});
        list.append({QStringLiteral("window-dragged-width-") + suffix, size,
            window([](AppState& s) { s.setSidebarCustomWidth(250.0); })});
        for (const AppSection section : {AppSection::rssAutomation, AppSection::glowreel, AppSection::settings}) {
            // Builds the file name from the section's raw value in lower case with hyphens for
            // spaces: a value "Two Words" at the first size would give section-two-words-1240x790.
            list.append(
                {QStringLiteral("section-") + section.rawValue().toLower().replace(QLatin1Char(' '), QLatin1Char('-'))
                        + QLatin1Char('-') + suffix,
                    size, window([section](AppState& s) { s.setSelectedSection(section); })});
        }
        list.append({QStringLiteral("overlay-inspector-") + suffix, size, window([](AppState& s) {
                         // With an empty transfer list there is no first item to take, so the
                         // inspector stays closed.
                         s.setInspectedTransferID(
                             s.transfers().isEmpty() ? std::nullopt : std::optional(s.transfers().first().id()));
                     })});
        list.append({QStringLiteral("overlay-install-prompt-") + suffix, size,
            window([](AppState& s) { s.setGlowreelPromoEpisodeTitle(QStringLiteral("The Expanse S06E03")); })});
        list.append({QStringLiteral("overlay-toast-") + suffix, size,
            window([](AppState& s) { s.showToast(QStringLiteral("Downloading “The Expanse S06E03”."), false); })});
        list.append({QStringLiteral("overlay-toast-error-") + suffix, size, window([](AppState& s) {
                         s.showToast(QStringLiteral("Invalid magnet link: missing valid urn:btih hash."), true);
                     })});
        // Three overlays at once: the inspector, the install prompt and a toast, so the picture
        // shows how they lie over each other.
        list.append({QStringLiteral("overlay-stack-") + suffix, size, window([](AppState& s) {
                         if (!s.transfers().isEmpty()) {
                             s.setInspectedTransferID(s.transfers().first().id());
                         }
                         s.setGlowreelPromoEpisodeTitle(QStringLiteral("Severance S02E01"));
                         s.showToast(QStringLiteral("Removed (files kept)."), false);
                     })});
        list.append({QStringLiteral("overlay-toast-long-link-") + suffix, size, window([](AppState& s) {
                         s.showToast(QStringLiteral("Could not add https://tracker.example.org/announce/"
                                                    "0123456789abcdef0123456789abcdef0123456789abcdef/passkey=deadbeef"
                                                    "cafe: the tracker refused the request."),
                             true);
                     })});
        list.append({QStringLiteral("overlay-rss-preview-") + suffix, size, window([](AppState& s) {
                         // Chosen after the reset, which has just put the window back on the
                         // transfers section.
                         s.setSelectedSection(AppSection::rssAutomation);
                         // The feed's host refuses at once: the card shows the failure over the page.
                         (void)s.previewRSSFeed(QStringLiteral("Orbital Drift"),
                             QStringLiteral("http://127.0.0.1:1/orbital-drift/rss"), QString());
                         // Waits for the preview to finish, for at most ten seconds, so the
                         // picture holds its result and not the loading state. The toast is raised
                         // after the wait, which keeps it fresh when the window is built.
                         waitUntil([&] { return !s.isLoadingFeedPreview(); }, std::chrono::seconds(10));
                         s.showToast(QStringLiteral("Feeds are up to date."), false);
                     })});
        list.append({QStringLiteral("overlay-drop-hint-") + suffix, size,
            window([](AppState&) {},
                [](MainWindowView& view) {
                    // The drag event holds a pointer to the data and does not own it. A static
                    // object keeps that pointer good after the hook returns, while the window is
                    // still to be rendered.
                    static QMimeData data;
                    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/show.torrent"))});
                    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                    // Sent straight to the window, without a real drag. No leave or drop follows,
                    // so the window is grabbed as it looks in the middle of one.
                    QCoreApplication::sendEvent(&view, &enter);
                })});
    }
    // Last, since the offer stays once made: the update pill offering a newer release.
    for (const auto& [suffix, size] : sizes) {
        // Calls the offer step itself instead of using the window helper, which belongs to the
        // loop above. The reset does not remove the offer, so each scene here finds it even after
        // the first one made it.
        list.append({QStringLiteral("sidebar-update-offer-") + suffix, size, [](AppState& state) -> QWidget* {
                         resetState(state);
                         offerUpdate(state);
                         return new MainWindowView(state, fernwakeScreens());
                     }});
        list.append({QStringLiteral("sidebar-update-offer-compact-") + suffix, size, [](AppState& state) -> QWidget* {
                         resetState(state);
                         offerUpdate(state);
                         // Comes after the reset, which sets the sidebar to expanded.
                         state.setSidebarMode(SidebarDisplayMode::compact);
                         return new MainWindowView(state, fernwakeScreens());
                     }});
    }
    // A first start without a working engine, in the smallest window, with the add bar and its error
    // over the empty list.
    list.append({QStringLiteral("window-engine-banner-add-bar-880x600"), QSize(880, 600), [](AppState&) -> QWidget* {
                     // A controller of its own, so the missing engine and the add bar's text do
                     // not touch the seeded one; the controller passed in is ignored. Both
                     // variables are static because the window refers to the controller after this
                     // function returns, and so the start happens once.
                     static ShellHarness missing;
                     static AppState* state = &missing.start(ShellHarness::Engine::missing);
                     // The window is built once the controller has reported its engine error, or
                     // after ten seconds at the latest.
                     waitUntil([] { return state->daemonErrorMessage().has_value(); }, std::chrono::seconds(10));
                     state->setShowInlineAddBar(true);
                     state->setAddLinkInput(QStringLiteral("magnet:?xt=urn:btih:not-a-hash"));
                     state->setAddLinkError(QStringLiteral("Invalid magnet link: missing valid urn:btih hash."));
                     return new MainWindowView(*state, fernwakeScreens());
                 }});
    // The empty size lets the dialog take its own. The same goes for the two pop-over scenes
    // below.
    list.append({QStringLiteral("dialog-delete"), QSize(), [](AppState& state) -> QWidget* {
                     resetState(state);
                     // Stays empty when there are no transfers, and the dialog is then built
                     // without one.
                     std::optional<TransferItem> transfer;
                     if (!state.transfers().isEmpty()) {
                         transfer = state.transfers().first();
                     }
                     return new DeleteConfirmationDialog(transfer, nullptr);
                 }});
    list.append({QStringLiteral("popover"), QSize(), [](AppState& state) -> QWidget* {
                     resetState(state);
                     return new MenuBarTransferPopoverView(state, {});
                 }});
    list.append({QStringLiteral("popover-empty"), QSize(), [](AppState&) -> QWidget* {
                     // A controller without transfers: the empty state.
                     static ShellHarness empty;
                     // Static for the same reason as in the engine banner scene: the pop-over
                     // refers to the controller while it is rendered, after this function has
                     // returned.
                     static AppState* emptyState = &empty.start(ShellHarness::Engine::missing);
                     return new MenuBarTransferPopoverView(*emptyState, {});
                 }});
    return list;
}

} // namespace

// Prepares the manifest server, engine and controller, then opens the windows or writes the shots.
// Returns 0 when each shot was written, 1 when one failed or the engine did not come up in time,
// and 2 when the folder is missing from the command line.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    applyDarkLook(application);
    KitFonts::loadBundledFonts(QStringLiteral(FERNWAKE_APP_FONTS_DIR));

    ShellHarness harness;
    MiniHttpServer manifest([](const HttpRequest&, HttpResponse& res) {
        // Answering 404 until the offer scenes ask keeps the update pill out of the window scenes
        // before them, even if the controller checks for updates by itself.
        if (!gOfferRelease) {
            res.status = 404;
            return;
        }
        res.set_content(R"({"version":"1.2.0","build":7,"downloadUrl":"https://127.0.0.1:1/Fernwake-1.2.0.dmg"})",
            "application/json");
    });
    // Port 0 asks for any free port, so the address has to be built from the number that comes
    // back.
    const int manifestPort = manifest.bind(0);
    harness.manifestEndpoints = {QUrl(QStringLiteral("http://127.0.0.1:%1/api/health").arg(manifestPort))};
    SeededEngine engine(lifelikeTorrents(), lifelikeTotals(), harness.temp.filePath(QStringLiteral("downloads")));
    // The binary, the manifest address and the settings are all given to the harness before start,
    // so the controller comes up with them in place.
    harness.engineBinary = engine.binaryPath();
    EngineConfiguration config = harness.localConfig();
    config.bindNetworkInterface.clear();
    harness.storeConfig(config);
    AppState& state = harness.start(ShellHarness::Engine::real);
    // The scenes that open the inspector or the delete question take the first transfer, so
    // nothing is built until all six are listed and the daemon is online.
    if (!waitUntil([&] { return state.transfers().size() == 6 && state.globalStats().isDaemonOnline; },
            std::chrono::seconds(30))) {
        std::fprintf(stderr, "fernwake-shell-scenes: the seeded engine did not answer\n");
        return 1;
    }
    // Two snapshots give the speed history a line.
    waitUntil([&] { return state.globalStats().speedHistory.size() >= 3; }, std::chrono::seconds(8));

    const sceneshots::ShotRequest request = sceneshots::readShotRequest("fernwake-shell-scenes");
    if (request.kind == sceneshots::ShotRequest::Kind::browse) {
        MainWindow window(state, fernwakeScreens());
        window.show();
        // The pop-over is opened beside the window as a second one, on the same controller, so
        // both show the same transfers.
        MenuBarTransferPopoverView popover(state, {});
        popover.show();
        return QApplication::exec();
    }
    if (request.kind == sceneshots::ShotRequest::Kind::usage)
        return 2;
    QList<sceneshots::Shot> shots;
    // The build function is copied into the shot because the list of scenes goes away after the
    // loop. The controller is held by reference and lives until the end of main.
    for (const Scene& scene : scenes())
        shots.append({scene.name, scene.size, [&state, build = scene.build] { return build(state); }});
    const bool ok = sceneshots::writeShots("fernwake-shell-scenes", request.directory, shots);
    // Comes after the shots, whose windows use the controller while they are built and rendered.
    harness.stop();
    return ok ? 0 : 1;
}
