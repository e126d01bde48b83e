// The transfers screen in each state worth looking at: empty (onboarding), one transfer of each phase,
// 12 rows, 1,000 rows scrolled to the middle, the inspector over its backdrop, both pop-overs in their
// states, and the add bar open with an error.

#include "fakes/SeededSession.h"

#include "screens/transfers/TransferInspectorModal.h"
#include "screens/transfers/TransferListView.h"
#include "screens/transfers/TransfersPopovers.h"
#include "screens/transfers/TransfersView.h"

#include "kit/MetallicTheme.h"
#include "scene-shots/KitScenes.h"
#include "shell/MainWindowView.h"
#include "shell/Overlays.h"
#include "shell/ScreenSet.h"

#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace fernwake::transfersScenes {

using testing::sampleTorrents;
using testing::SeededSession;
using testing::SeedFile;
using testing::SeedTorrent;

namespace {

// 1020 by 790, the whole-window scene's 1240 by 790 less 220 of its width.
const QSize kWindow(1240 - 220, 790);

// Keeps the seeded engine and the controller as long as the scene's widget.
struct Holder {
    // Held by pointer so the session keeps its address when ownership moves here; the AppState
    // pointers the scenes took from start() stay valid after hold().
    std::unique_ptr<SeededSession> seeded;
};

// The holders outlive the scenes on purpose (below), so their temporary folders are removed when the
// application object goes, or every run would leave one behind per scene.
QStringList& foldersToRemove()
{
    static QStringList folders;
    return folders;
}

void removeSceneFolders()
{
    // as_const keeps the loop from detaching the shared list. The result of each removal is
    // ignored, so one folder that can't be deleted doesn't stop the rest.
    for (const QString& folder : std::as_const(foldersToRemove()))
        QDir(folder).removeRecursively();
    // An empty list is also hold()'s sign that the routine isn't registered, so clearing it keeps
    // the two in step.
    foldersToRemove().clear();
}

// Takes over the session and ties its shutdown to the widget. The connection has no context
// object, so the lambda runs directly when destroyed is emitted. That happens in the QObject
// destructor, after QWidget has deleted its children, so the views are gone before the controller
// they refer to shuts down.
Holder* hold(QWidget* widget, std::unique_ptr<SeededSession> seeded)
{
    // This test must come before the appends: each session adds two paths, so the list is empty
    // only for the first one and the routine is registered once rather than once per scene.
    if (foldersToRemove().isEmpty())
        qAddPostRoutine(removeSceneFolders);
    // Both paths are read before the move below, which leaves seeded null.
    foldersToRemove().append(seeded->engine.folder());
    foldersToRemove().append(seeded->harness.temp.path());
    auto* holder = new Holder{std::move(seeded)};
    // When the scene is done its controller stops its loops and engine, but stays allocated until the
    // program ends: requests of the engine manager may still be in flight, and it must not be destroyed
    // under them.
    QObject::connect(widget, &QObject::destroyed, [holder] { holder->seeded->state().shutdownForTermination(); });
    return holder;
}

// The window's canvas behind a screen, as the main window paints it.
class Canvas : public QWidget {
public:
    // Adding the content to the layout makes it a child of the canvas, so deleting the canvas
    // deletes the screen too. The zero margins let it fill the canvas.
    explicit Canvas(QWidget* content)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The brush is built from the current rectangle on each paint, so the gradient spans the
        // canvas at whatever size it has.
        painter.fillRect(rect(), MetallicTheme::canvasGradient().brush(QRectF(rect())));
    }
};

// Brings a widget to its laid-out state without putting a window on the desktop. The attribute has
// to be set before show(), which then still triggers the polish, resize and layout work.
void settle(QWidget* widget, QSize size)
{
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->resize(size);
    widget->show();
    // Handling one event can post others, such as layout requests, so several passes are made. The
    // number is fixed; work that needs longer must be waited for separately.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Seeds a session, waits for its rows, then builds the screen over it and lets it settle. The
// optional prepare step runs last, on a screen that already has its size and rows.
QWidget* screenScene(QList<SeedTorrent> torrents, const std::function<void(AppState&, TransfersView&)>& prepare = {})
{
    // Taken before the move on the next line, after which torrents can't be relied on for its
    // size.
    const int count = static_cast<int>(torrents.size());
    auto seeded = std::make_unique<SeededSession>(std::move(torrents));
    AppState* appState = &seeded->start();
    // The view is built only after this wait, so it starts with the seeded rows instead of filling
    // in during the picture.
    testing::waitUntil([&] { return seeded->listsTransfers(count); });
    auto* view = new TransfersView(*appState);
    auto* canvas = new Canvas(view);
    hold(canvas, std::move(seeded));
    settle(canvas, kWindow);
    // An empty std::function tests false, so scenes without a step skip this. The extra event
    // passes let the changes made by prepare reach the widgets.
    if (prepare) {
        prepare(*appState, *view);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    return canvas;
}

QList<SeedTorrent> onePerPhase()
{
    // 64-bit because the products outgrow an int: 2900 * MiB is 3,040,870,400, above
    // 2,147,483,647.
    constexpr qint64 MiB = qint64(1024) * 1024;
    QList<SeedTorrent> list;
    SeedTorrent downloading;
    downloading.name = QStringLiteral("Orbital.Drift.S02E05.1080p.WEB-DL.DDP5.1.H.264-NTb");
    // About 42% done: 1,288,490,189 of 3,038,678,835 bytes.
    downloading.total = 3038678835;
    downloading.progress = 1288490189;
    downloading.uploaded = 96636764;
    // Rates are in bytes per second, so 4200 * 1024 gives 4,300,800.
    downloading.downloadBps = qint64(4200) * 1024;
    downloading.uploadBps = qint64(180) * 1024;
    downloading.peers = 14;
    downloading.seeders = 6;
    downloading.eta = QStringLiteral("7m 12s");
    // The file sizes add up to the torrent's total, since the subtitle's 90,000 bytes are taken
    // off the video. Their progress adds up too, with the subtitle still at 0.
    downloading.files = {SeedFile{QStringLiteral("Orbital.Drift.S02E05.mkv"), 3038678835 - 90000, 1288490189, true},
        SeedFile{QStringLiteral("Orbital.Drift.S02E05.en.srt"), 90000, 0, true}};
    SeedTorrent seeding;
    seeding.name = QStringLiteral("The.Quiet.Harbour.2021.2160p.BluRay.x265.10bit.HDR-GRP");
    // The state is left at its default, as for the downloading row; finished is what sets this one
    // apart.
    seeding.finished = true;
    seeding.total = seeding.progress = 2900 * MiB;
    seeding.uploaded = 4100 * MiB;
    seeding.uploadBps = qint64(620) * 1024;
    seeding.peers = 9;
    seeding.files = {SeedFile{QStringLiteral("The.Quiet.Harbour.2021.mkv"), seeding.total, seeding.total, true}};
    SeedTorrent paused;
    paused.name = QStringLiteral("debian-12.5.0-amd64-DVD-1.iso");
    paused.state = QStringLiteral("paused");
    paused.total = 3900 * MiB;
    paused.progress = 1100 * MiB;
    paused.files = {SeedFile{paused.name, paused.total, paused.progress, true}};
    SeedTorrent completed;
    completed.name = QStringLiteral("Field.Recordings.Vol.3.FLAC");
    // Same state as the row before it. Only finished, with progress equal to total, makes this a
    // completed transfer rather than an interrupted one.
    completed.state = QStringLiteral("paused");
    completed.finished = true;
    completed.total = completed.progress = 820 * MiB;
    completed.uploaded = 300 * MiB;
    // 400 + 420 MiB matches the 820 MiB total.
    completed.files = {SeedFile{QStringLiteral("Field Recordings/01 Dawn.flac"), 400 * MiB, 400 * MiB, true},
        SeedFile{QStringLiteral("Field Recordings/02 Tide.flac"), 420 * MiB, 420 * MiB, true}};
    SeedTorrent connecting;
    connecting.name = QStringLiteral("Night Market Chronicles");
    connecting.state = QStringLiteral("initializing");
    // This row has no hash, size or files, so it shows how the list copes with a transfer about
    // which only the name is known.
    connecting.hasHash = false;
    SeedTorrent failed;
    failed.name = QStringLiteral("archlinux-2024.06.01-x86_64.iso");
    failed.state = QStringLiteral("error");
    failed.error = QStringLiteral("Disk full: could not write piece 412");
    failed.total = 1100 * MiB;
    // Stopped partway, at 380 of 1100 MiB, so the error appears together with partial progress.
    failed.progress = 380 * MiB;
    failed.files = {SeedFile{failed.name, failed.total, failed.progress, true}};
    return {downloading, seeding, paused, completed, connecting, failed};
}

// The README's picture: the whole window, sidebar expanded, over transfers as a user has them
// (downloading, seeding, paused, finished, one with tags), no overlay.
QWidget* mainWindowScene()
{
    // Starts from the same six rows as the phases scene; the filter below leaves four.
    QList<SeedTorrent> torrents = onePerPhase();
    // The readme shows a healthy client: no failed or stalled rows.
    torrents.erase(std::remove_if(torrents.begin(), torrents.end(),
                       [](const SeedTorrent& t) {
                           return t.state == QStringLiteral("error") || t.state == QStringLiteral("initializing");
                       }),
        torrents.end());
    // Counted after the filter, because the wait compares it with the rows the session lists.
    const int count = static_cast<int>(torrents.size());
    auto seeded = std::make_unique<SeededSession>(std::move(torrents));
    AppState* appState = &seeded->start();
    testing::waitUntil([&] { return seeded->listsTransfers(count); });
    // Only the transfers section is given a screen, which is the one this picture shows.
    auto* window = new MainWindowView(*appState, ScreenSet().add(AppSection::transfers, makeScreen<TransfersView>));
    hold(window, std::move(seeded));
    settle(window, QSize(1240, 790));
    return window;
}

// Adds a season with many files to the usual rows, finds it again in the controller's list and
// opens the inspector on it over the settled screen.
QWidget* inspectorScene()
{
    QList<SeedTorrent> torrents = onePerPhase();
    SeedTorrent season;
    season.name = QStringLiteral("Orbital.Drift.S02.1080p.WEB-DL.DDP5.1.H.264-NTb");
    constexpr qint64 MiB = qint64(1024) * 1024;
    for (int e = 1; e <= 10; ++e) {
        // Each episode is 37 MiB larger than the last, from 1437 MiB for the first to 1770 MiB for
        // the tenth.
        const qint64 length = (1400 + e * 37) * MiB;
        // Varies the progress by episode: 1 to 3 are complete, 4 stops at 99.9%, and the rest get
        // (e % 3) fifths. So 5 and 8 are at 40%, 6 and 9 at 0, 7 and 10 at 20%. Episode 7 alone
        // has its last field false. The number is padded to two digits, as in S02E01.
        season.files.append(
            SeedFile{QStringLiteral("Orbital.Drift.S02/Orbital.Drift.S02E%1.1080p.mkv").arg(e, 2, 10, QLatin1Char('0')),
                length, e <= 3 ? length : (e == 4 ? length * 999 / 1000 : length * (e % 3) / 5), e != 7});
        season.total += length;
    }
    season.files.append(SeedFile{QStringLiteral("Orbital.Drift.S02/Subs/English.srt"), 80000, 80000, true});
    season.total += 80000;
    // Set directly as half the total, not summed from the files.
    season.progress = season.total / 2;
    season.downloadBps = qint64(3100) * 1024;
    season.uploaded = season.total / 9;
    season.peers = 22;
    season.seeders = 8;
    torrents.prepend(season);
    const int count = static_cast<int>(torrents.size());
    auto seeded = std::make_unique<SeededSession>(std::move(torrents));
    AppState* appState = &seeded->start();
    testing::waitUntil([&] { return seeded->listsTransfers(count); });
    auto* canvas = new Canvas(new TransfersView(*appState));
    // Falls back to the first row, or to a default item if the list is empty, when no name matches
    // below.
    TransferItem inspected = appState->transfers().value(0);
    // Searched by name because the controller's order need not be the seeding order. The single
    // episode's name has S02E05 before 1080p, so "S02.1080p" matches only the season.
    for (const TransferItem& item : appState->transfers()) {
        if (item.rawName.contains(QStringLiteral("S02.1080p")))
            inspected = item;
    }
    hold(canvas, std::move(seeded));
    settle(canvas, kWindow);
    // Built as the main window builds it: the screen's inspector in the window's modal layer.
    auto* inspector = new TransferInspectorModal(*appState, inspected, [] {});
    // The empty callbacks mean that requests to close do nothing here.
    auto* layer = new ModalOverlay(
        inspector, [] {}, canvas);
    layer->present();
    // A child created after its parent was shown stays hidden until it is shown itself.
    layer->show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return canvas;
}

// A pop-over on its own, in the frame it opens in.
QWidget* popoverScene(
    const std::function<QWidget*(AppState&)>& make, const std::function<void(AppStateServices&)>& adjust)
{
    // There are no torrents, so there are no rows to wait for. The adjust step goes into start(),
    // letting a scene change the services before make builds the pop-over on the resulting state.
    auto seeded = std::make_unique<SeededSession>(QList<SeedTorrent>{});
    AppState* appState = &seeded->start(adjust);
    QWidget* popover = make(*appState);
    // Turns the pop-over into a plain widget, dropping any popup window flags it set for itself.
    // It is returned unshown and unsized, unlike the screen scenes.
    popover->setWindowFlags(Qt::Widget);
    hold(popover, std::move(seeded));
    return popover;
}

} // namespace

// Registers builders only: a session is started when a scene's lambda is called, not here.
// Pop-overs pass an empty QSize in place of a fixed window size.
void registerScenes()
{
    KitScenes::add({QStringLiteral("transfers-empty"), kWindow, [] { return screenScene({}); }});
    KitScenes::add({QStringLiteral("transfers-phases"), kWindow, [] { return screenScene(onePerPhase()); }});
    KitScenes::add({QStringLiteral("transfers-12-rows"), kWindow, [] {
                        return screenScene(sampleTorrents(12),
                            [](AppState& state, TransfersView&) { state.setSortOrder(TransferSortOrder::name); });
                    }});
    KitScenes::add({QStringLiteral("transfers-raw-names"), kWindow, [] {
                        return screenScene(sampleTorrents(12),
                            [](AppState& state, TransfersView&) { state.toggleFilenameDisplayMode(); });
                    }});
    KitScenes::add({QStringLiteral("transfers-1000-middle"), kWindow, [] {
                        return screenScene(sampleTorrents(1000), [](AppState&, TransfersView& view) {
                            QScrollBar* bar = view.listView()->verticalScrollBar();
                            // maximum() reflects the 1,000 rows only once the list has been laid
                            // out, which is why this runs as a prepare step after settle().
                            bar->setValue(bar->maximum() / 2);
                        });
                    }});
    KitScenes::add({QStringLiteral("transfers-no-match"), kWindow, [] {
                        return screenScene(sampleTorrents(6), [](AppState& state, TransfersView&) {
                            state.setSearchQuery(QStringLiteral("nothing like this"));
                        });
                    }});
    KitScenes::add({QStringLiteral("transfers-add-bar-error"), kWindow, [] {
                        return screenScene(onePerPhase(), [](AppState& state, TransfersView&) {
                            // The order matters: the bar is opened and filled before submitting,
                            // since submit takes no argument and works on the state's input.
                            // "not-a-hash" is neither 40 hex digits nor 32 base32 characters, so
                            // the link can't name a torrent.
                            state.setShowInlineAddBar(true);
                            state.setAddLinkInput(QStringLiteral("magnet:?xt=urn:btih:not-a-hash"));
                            state.submitInlineMagnetOrURL();
                        });
                    }});
    KitScenes::add({QStringLiteral("transfers-inspector"), kWindow, [] { return inspectorScene(); }});
    KitScenes::add({QStringLiteral("readme-main-window"), QSize(1240, 790), [] { return mainWindowScene(); }});
    KitScenes::add({QStringLiteral("transfers-vpn-popover-detected"), QSize(),
        [] { return popoverScene([](AppState& state) { return new VPNLockQuickPopoverView(state); }, {}); }});
    KitScenes::add({QStringLiteral("transfers-vpn-popover-frozen"), QSize(), [] {
                        return popoverScene([](AppState& state) { return new VPNLockQuickPopoverView(state); },
                            [](AppStateServices& services) {
                                // Reads the stored configuration, changes just the interface and
                                // writes it back, so the other settings stay as seeded. The
                                // dereference requires a configuration to be stored under this key
                                // already.
                                EngineConfiguration config = EngineConfiguration::fromJson(QJsonDocument::fromJson(
                                    *services.defaults->data(QString::fromLatin1(AppStateKeys::engineConfig)))
                                                                                               .object());
                                config.bindNetworkInterface = QStringLiteral("tun7");
                                services.defaults->setData(QString::fromLatin1(AppStateKeys::engineConfig),
                                    QJsonDocument(config.toJson()).toJson());
                            });
                    }});
    KitScenes::add({QStringLiteral("transfers-vpn-popover-locked"), QSize(), [] {
                        return popoverScene([](AppState& state) { return new VPNLockQuickPopoverView(state); },
                            [](AppStateServices& services) {
                                EngineConfiguration config = EngineConfiguration::fromJson(QJsonDocument::fromJson(
                                    *services.defaults->data(QString::fromLatin1(AppStateKeys::engineConfig)))
                                                                                               .object());
                                // The only difference from the frozen scene is this interface
                                // name, wg0 instead of tun7.
                                config.bindNetworkInterface = QStringLiteral("wg0");
                                services.defaults->setData(QString::fromLatin1(AppStateKeys::engineConfig),
                                    QJsonDocument(config.toJson()).toJson());
                            });
                    }});
    KitScenes::add({QStringLiteral("transfers-battery-popover"), QSize(), [] {
                        return popoverScene([](AppState& state) { return new BatteryQuickPopoverView(state); },
                            [](AppStateServices& services) {
                                // A fixed reading replaces the real one, so the picture doesn't
                                // depend on the battery of the machine it is made on.
                                services.powerStateReader = [] { return PowerState{true, 64, false}; };
                            });
                    }});
}

} // namespace fernwake::transfersScenes
