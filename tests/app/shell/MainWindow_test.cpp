// The main window over a real controller (no engine needed for these): menu shortcuts pressed with
// QTest, the sidebar's forms and drag, the overlays' order and closing, drops and the delete dialog.
#include "fakes/TransferBuilder.h"
#include "harness/ShellHarness.h"

#include "shell/MainWindow.h"
#include "shell/MainWindowView.h"
#include "shell/MenuBarPopover.h"
#include "shell/Overlays.h"
#include "shell/ScreenSet.h"
#include "shell/SidebarView.h"

#include "engine/GlowreelBridge.h"
#include "kit/FernwakeBrandBadge.h"
#include "kit/KitMenus.h"
#include "kit/KitMotion.h"
#include "kit/KitPaintedButton.h"
#include "kit/MetallicTextButton.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

// Gives each test a controller started without an engine and a shown, active window over it. Tests
// act through real key and mouse events or through the controller's setters, then check the
// controller, the view and the calls recorded by the fake platform.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With animations off, sizes and visibility can be checked right after an action instead
        // of partway through a transition.
        KitAnimations::setEnabled(false);
        harness.useVirtualClock = true;
        state = &harness.start(ShellHarness::Engine::missing);
        window = std::make_unique<MainWindow>(*state);
        window->show();
        // Shortcuts go to the active window, so the window has to be exposed and activated before
        // any key is pressed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
    }
    void TearDown() override
    {
        // The window holds a reference to the controller, so it has to go before the harness
        // stops. The animation switch is global and is put back for the tests that follow.
        window.reset();
        harness.stop();
        KitAnimations::setEnabled(true);
    }
    // Asks the current window each time, so it stays right when a test replaces the window. A
    // reference kept from before the replacement would dangle.
    MainWindowView& view() { return *window->view(); }
    // Sends only the first combination of the sequence, so shortcuts made of several strokes
    // cannot be pressed with it.
    void press(QKeySequence sequence)
    {
        const QKeyCombination key = sequence[0];
        QTest::keyClick(window.get(), key.key(), key.keyboardModifiers());
    }

    // Declared before the window and so destroyed after it, which keeps the controller alive for
    // the window even if TearDown does not run.
    ShellHarness harness;
    AppState* state = nullptr;
    std::unique_ptr<MainWindow> window;
};

// The title and the folder reappear word for word in the message that the delete dialog test looks
// for, so the two must change together.
TransferItem sampleTransfer()
{
    return TransferBuilder(QStringLiteral("Show.S01E02.mkv"))
        .id(7)
        .hash(QStringLiteral("0123456789abcdef0123456789abcdef01234567"))
        .title(QStringLiteral("Show S01E02"))
        .folder(QStringLiteral("/tmp/downloads"));
}

} // namespace

TEST_F(WindowTest, ShortcutsRunTheirCommands)
{
    // Begins in another section with an old error set, so the shortcut has to switch the section,
    // show the add bar and clear the error. None of these holds beforehand by accident.
    state->setSelectedSection(AppSection::settings);
    state->setAddLinkError(QStringLiteral("old error"));
    press(QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_EQ(state->selectedSection(), AppSection::transfers);
    EXPECT_TRUE(state->showInlineAddBar());
    EXPECT_FALSE(state->addLinkError().has_value());

    press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    EXPECT_EQ(state->selectedSection(), AppSection::rssAutomation);

    // Compared with the value before the key press, so the check does not depend on the default.
    const bool raw = state->showRawFilenames();
    press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    EXPECT_NE(state->showRawFilenames(), raw);

    // The shortcut toggles, so the checks below hold only if the sidebar starts out expanded.
    ASSERT_EQ(state->sidebarMode(), SidebarDisplayMode::expanded);
    press(QKeySequence(Qt::CTRL | Qt::Key_Backslash));
    EXPECT_EQ(state->sidebarMode(), SidebarDisplayMode::compact);
    EXPECT_EQ(view().shownSidebarForm(), SidebarForm::compact);
    EXPECT_EQ(view().shownSidebarWidth(), 68);
    press(QKeySequence(Qt::CTRL | Qt::Key_Backslash));
    EXPECT_EQ(state->sidebarMode(), SidebarDisplayMode::expanded);

    // One queued answer with nothing chosen: the test is about how the panel is asked for, not
    // about what comes back.
    harness.platform->panelAnswers = {{}};
    press(QKeySequence(Qt::CTRL | Qt::Key_O));
    const auto panels = harness.platform->callsNamed(QStringLiteral("runOpenPanel"));
    ASSERT_EQ(panels.size(), 1);
    // It opens in the download folder, not wherever the process was started.
    ASSERT_TRUE(panels.front().panel);
    EXPECT_EQ(panels.front().panel->startFolder, state->config().defaultDownloadFolder);

    // The clipboard is emptied first, so the only trace of the command is that it read the
    // clipboard, once.
    harness.platform->clipboard.reset();
    press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    EXPECT_EQ(harness.platform->callsNamed(QStringLiteral("clipboardText")).size(), 1);

    // Clears the banner before the key press, so a toast left from the previous command cannot end
    // the wait. On a timeout it returns an empty text, which fails the comparison and shows which
    // command stayed silent.
    auto toastAfter = [&](QKeySequence sequence) {
        state->setToastBanner(std::nullopt);
        press(sequence);
        return waitUntil([&] { return state->toastBanner().has_value(); }, std::chrono::seconds(30))
            ? state->toastBanner()->message
            : QString();
    };
    EXPECT_EQ(toastAfter(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P)), QStringLiteral("Paused transfers."));
    EXPECT_EQ(toastAfter(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R)), QStringLiteral("Resumed transfers."));
    // Ctrl+R syncs the feeds (none here, so they are up to date) and is not Ctrl+Alt+R.
    EXPECT_EQ(toastAfter(QKeySequence(Qt::CTRL | Qt::Key_R)), QStringLiteral("Feeds are up to date."));

    // The update item: a check selects the settings section first.
    state->setSelectedSection(AppSection::transfers);
    // The same action is followed through the whole check: enabled, disabled while checking, then
    // enabled again.
    QAction* update = window->action(MenuCommand::updateItem);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->text(), QStringLiteral("Check for Updates…"));
    EXPECT_TRUE(update->isEnabled());
    update->trigger();
    EXPECT_EQ(state->selectedSection(), AppSection::settings);
    EXPECT_FALSE(update->isEnabled()); // checking
    EXPECT_TRUE(waitUntil([&] { return !state->updateState().isBusy(); }));
    EXPECT_TRUE(update->isEnabled()); // up to date: enabled again
}

// With a tray the window only hides on close; Quit from the menu, its shortcut or the tray must still
// end the event loop (and with it the engine, at aboutToQuit).
TEST_F(WindowTest, QuitEndsTheApplicationEvenWhenTheTrayKeepsItRunning)
{
    window->setKeepsRunningWhenClosed(true);
    // Both ways run in one test against the same window, so the second pass also shows that the
    // first left the application usable.
    for (const bool byShortcut : {false, true}) {
        SCOPED_TRACE(byShortcut ? "Ctrl+Q" : "menu item");
        int aboutToQuit = 0;
        const auto connection =
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, window.get(), [&aboutToQuit] { ++aboutToQuit; });
        // exec() blocks, so the quit is queued beforehand and runs as soon as the loop is turning.
        QTimer::singleShot(0, window.get(), [&] {
            if (byShortcut) {
                press(QKeySequence(Qt::CTRL | Qt::Key_Q));
            } else {
                window->action(MenuCommand::quit)->trigger();
            }
        });
        // A guard only: a quit that a window vetoes would otherwise leave the loop running.
        QTimer guard;
        guard.setSingleShot(true);
        // The code 7 makes exec() return something other than 0, so a quit that never came fails
        // the check below instead of hanging the test.
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        guard.start(10000);
        EXPECT_EQ(QApplication::exec(), 0);
        guard.stop();
        // Exactly once: a second signal would mean that the shutdown work ran twice.
        EXPECT_EQ(aboutToQuit, 1);
        // The slot counts into a variable of this pass, so it must be gone before the next pass
        // makes its own.
        QObject::disconnect(connection);
        // Quitting can close or hide the window, and the next pass needs it shown and active again
        // for its key press.
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
    }
}

// Labels show their texts as written: "&" is not taken as a shortcut mark.
TEST_F(WindowTest, MenuLabelsShowTheirTextsAsWritten)
{
    for (const MenuDefinition& definition : menuLayout()) {
        for (const MenuItemDefinition& item : definition.items) {
            // The update item is left out because its text follows the state of the update check
            // and not the fixed layout.
            if (item.command && *item.command != MenuCommand::updateItem) {
                // With no icon text set, iconText() is the action's text with its shortcut marks
                // removed. A title whose "&" had not been doubled would come back without it.
                EXPECT_EQ(window->action(*item.command)->iconText(), item.title);
            }
        }
    }
    EXPECT_EQ(widgetLabel(QStringLiteral("Delete Transfer & Local Files…")),
        QStringLiteral("Delete Transfer && Local Files…"));
    QAction probe(widgetLabel(QStringLiteral("Inspect Files & Episodes…")));
    EXPECT_EQ(probe.iconText(), QStringLiteral("Inspect Files & Episodes…"));
}

TEST_F(WindowTest, FrameSizesAndNarrowWindowCollapsesTheSidebar)
{
    EXPECT_EQ(view().size(), QSize(1240, 790));
    EXPECT_EQ(view().shownSidebarWidth(), 217);
    EXPECT_EQ(view().minimumSize(), QSize(880, 600));
    // The limits apply to the view, which is shorter than the window by the menu bar. Adding this
    // difference gives the view a height of 700.
    const int menuHeight = window->height() - view().height();
    // 939 and 940 lie on either side of the limit: one pixel decides between the compact form at
    // 68 and the expanded one.
    window->resize(939, 700 + menuHeight);
    EXPECT_TRUE(waitUntil([&] { return view().width() == 939; }));
    EXPECT_EQ(view().shownSidebarForm(), SidebarForm::compact);
    EXPECT_EQ(view().shownSidebarWidth(), 68);
    window->resize(940, 700 + menuHeight);
    EXPECT_TRUE(waitUntil([&] { return view().width() == 940; }));
    EXPECT_EQ(view().shownSidebarForm(), SidebarForm::expanded);
    // Expanded again, but narrower than the 217 at the full 1240: with no dragged width, the
    // column follows the window's width.
    EXPECT_EQ(view().shownSidebarWidth(), 196);
}

TEST_F(WindowTest, DividerDragsFormsAndWidthsAndAlwaysPopsTheCursor)
{
    SidebarResizeDivider* divider = view().divider();
    // The event is sent straight to the divider, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(2, 10), QPointF(2, 10), QPointF(2, 10));
    QApplication::sendEvent(divider, &enter);
    EXPECT_TRUE(divider->didPushResizeCursor());
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SplitHCursor);

    divider->dragChanged(-30); // 217 - 30 = 187: expanded at 188
    EXPECT_EQ(state->sidebarMode(), SidebarDisplayMode::expanded);
    EXPECT_EQ(state->sidebarCustomWidth(), 188.0);
    divider->dragChanged(-90); // the drag keeps its start width: 127, compact
    EXPECT_EQ(state->sidebarMode(), SidebarDisplayMode::compact);
    divider->dragChanged(-180); // 37: hidden, the divider leaves and pops the cursor
    EXPECT_EQ(state->sidebarMode(), SidebarDisplayMode::hidden);
    EXPECT_TRUE(waitUntil([&] { return !divider->isVisible(); }));
    EXPECT_FALSE(divider->didPushResizeCursor());
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    EXPECT_TRUE(view().showSidebarButton()->isVisible());
    // The mode is also written to the store, so the next start finds the sidebar hidden.
    EXPECT_EQ(harness.store->string(QString::fromLatin1(AppStateKeys::sidebarMode)), QStringLiteral("hidden"));

    // The show-sidebar button brings back the expanded column, with the earlier dragged width.
    QTest::mouseClick(view().showSidebarButton(), Qt::LeftButton);
    EXPECT_EQ(state->sidebarMode(), SidebarDisplayMode::expanded);
    EXPECT_EQ(view().shownSidebarWidth(), 188);
    EXPECT_FALSE(view().showSidebarButton()->isVisible());

    // A double click on the divider drops the dragged width and collapses.
    QTest::mouseDClick(divider, Qt::LeftButton);
    EXPECT_FALSE(state->sidebarCustomWidth().has_value());
    EXPECT_EQ(state->sidebarMode(), SidebarDisplayMode::compact);
    // From compact, a drag 70 to the right expands with a dragged width of 188.
    divider->dragEnded();
    // The new drag counts from the compact width: 68 + 70 = 138 is enough to expand, and the width
    // is raised to the least expanded one, 188. The 127 of the earlier drag was still compact.
    divider->dragChanged(70);
    EXPECT_EQ(state->sidebarMode(), SidebarDisplayMode::expanded);
    EXPECT_EQ(state->sidebarCustomWidth(), 188.0);
}

TEST_F(WindowTest, SidebarButtonsSelectSectionsAndTheBadgeRewards)
{
    SidebarColumn* sidebar = view().sidebar();
    QTest::mouseClick(sidebar->sectionButton(AppSection::glowreel), Qt::LeftButton);
    EXPECT_EQ(state->selectedSection(), AppSection::glowreel);
    QTest::mouseClick(sidebar->sectionButton(AppSection::settings), Qt::LeftButton);
    EXPECT_EQ(state->selectedSection(), AppSection::settings);
    // It takes five taps to bring up the toast, which is there without waiting.
    for (int i = 0; i < 5; ++i) {
        sidebar->badge()->tap();
    }
    ASSERT_TRUE(state->toastBanner().has_value());
    EXPECT_EQ(state->toastBanner()->message, QStringLiteral("💧 Elder Ombrix Mode · 0% Bloat, 100% Liquid Speed."));
    // The header's menu button collapses; its menu offers "Reset Auto Width" only with a dragged width.
    QTest::mouseClick(sidebar->headerMenuButton(), Qt::LeftButton);
    EXPECT_EQ(state->sidebarMode(), SidebarDisplayMode::compact);
    QTest::mouseClick(sidebar->expandButton(), Qt::LeftButton);
    EXPECT_EQ(state->sidebarMode(), SidebarDisplayMode::expanded);
}

TEST_F(WindowTest, OverlaysStackInOrderAndClose)
{
    state->setGlowreelPromoEpisodeTitle(QStringLiteral("Show S01E02"));
    // The title set above is what opens the prompt. The overlay is there as soon as the setter
    // returns.
    ASSERT_TRUE(view().installPromptOverlay());
    state->showToast(QStringLiteral("Downloading “Show”."), false);
    ASSERT_TRUE(view().toastView());
    const QList<QWidget*> stack = view().overlayStack();
    // Guards the access to the last but one entry below. The list runs from bottom to top, so the
    // toast lies over the prompt.
    ASSERT_GE(stack.size(), 2);
    EXPECT_EQ(stack.at(stack.size() - 2), view().installPromptOverlay());
    // The stack holds the toast's parent and not the toast itself.
    EXPECT_EQ(stack.last(), view().toastView()->parentWidget());

    // A second toast replaces the first in place; the dismiss button removes it.
    ToastView* toast = view().toastView();
    state->showToast(QStringLiteral("Second"), true);
    // The same object means that the view was updated and not rebuilt, so the pointer taken above
    // stays good for the click below.
    EXPECT_EQ(view().toastView(), toast);
    EXPECT_EQ(toast->banner().message, QStringLiteral("Second"));
    auto* dismiss = toast->findChild<KitPaintedButton*>();
    ASSERT_TRUE(dismiss);
    QTest::mouseClick(dismiss, Qt::LeftButton);
    EXPECT_FALSE(state->toastBanner().has_value());

    // Escape closes the prompt as "Not Now" does; a new title while open replaces it in place.
    ModalOverlay* prompt = view().installPromptOverlay();
    state->setGlowreelPromoEpisodeTitle(QStringLiteral("Other"));
    EXPECT_EQ(view().installPromptOverlay(), prompt);
    auto* modal = qobject_cast<GlowreelInstallModal*>(prompt->content());
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->episodeTitle(), QStringLiteral("Other"));
    // The key goes to the modal itself, not through the window as press() does.
    QTest::keyClick(modal, Qt::Key_Escape);
    EXPECT_FALSE(state->glowreelPromoEpisodeTitle().has_value());

    // The download button opens the page once and closes.
    state->setGlowreelPromoEpisodeTitle(QStringLiteral("Third"));
    // The prompt was closed in between, so the modal is looked up anew and the earlier pointers
    // are not used again.
    auto* third = qobject_cast<GlowreelInstallModal*>(view().installPromptOverlay()->content());
    ASSERT_TRUE(third);
    // The kit's primary button, with its symbol.
    MetallicTextButton* download = nullptr;
    for (MetallicTextButton* button : third->findChildren<MetallicTextButton*>()) {
        if (button->buttonStyle() == MetallicButtonStyle::Primary) {
            download = button;
        }
    }
    ASSERT_TRUE(download);
    EXPECT_EQ(download->text(), QStringLiteral("Download Glowreel Free"));
    EXPECT_EQ(download->leadingSymbol(), QStringLiteral("arrow.down.circle.fill"));
    QTest::mouseClick(download, Qt::LeftButton);
    // The count covers the whole test, so it also shows that closing with Escape opened no page.
    ASSERT_EQ(harness.platform->callsNamed(QStringLiteral("openURL")).size(), 1);
    EXPECT_EQ(harness.platform->callsNamed(QStringLiteral("openURL"))[0].urls,
        QList<QUrl>{GlowreelBridge::glowreelDownloadURL()});
    EXPECT_FALSE(state->glowreelPromoEpisodeTitle().has_value());

    // A tap on the scrim closes the prompt.
    state->setGlowreelPromoEpisodeTitle(QStringLiteral("Fourth"));
    // The point (5, 5) is near the overlay's corner, away from the content in front of the scrim.
    QTest::mouseClick(view().installPromptOverlay(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(state->glowreelPromoEpisodeTitle().has_value());
}

TEST_F(WindowTest, DeleteDialogButtonsInOrderAndEscapeCancels)
{
    // Setting the pending transfer is what opens the dialog, and clearing it closes the dialog
    // again. The controller's value is the one state behind both.
    state->setPendingDeleteTransfer(sampleTransfer());
    DeleteConfirmationDialog* dialog = view().deleteDialog();
    ASSERT_TRUE(dialog);
    QStringList titles;
    for (QPushButton* button : dialog->buttons()) {
        // Button texts carry "&&" so that an "&" is shown as written. This undoes the doubling to
        // compare with the visible text.
        titles.append(button->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
    }
    EXPECT_EQ(titles,
        (QStringList{QStringLiteral("Delete Transfer & Local Files"),
            QStringLiteral("Remove from List Only (Keep Files)"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(dialog->findChild<QLabel*>() != nullptr);
    bool sawMessage = false;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        // The message quotes the transfer's title and its folder, so this also shows that the
        // dialog describes the transfer it was given.
        sawMessage |= label->text() == QStringLiteral("This permanently deletes “Show S01E02” from /tmp/downloads.");
    }
    EXPECT_TRUE(sawMessage);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !state->pendingDeleteTransfer().has_value(); }));
    // The dialog is gone from the view by now, so the pointer taken above must not be used any
    // more.
    EXPECT_FALSE(view().deleteDialog());
}

TEST_F(WindowTest, DropsHandTheirLinksOnInOrder)
{
    const QString file = harness.temp.filePath(QStringLiteral("notes.txt"));
    QFile notes(file);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a torrent");
    // Closed before the drop so that the content is on disk when the controller reads it.
    notes.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    // Drag events are built by hand and sent to the view, as no real drag can be made here. The
    // enter must be accepted and mark the view as a target, and the drop must clear that mark
    // again.
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(view().isDropTargeted());
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(view().isDropTargeted());
    // The file reaches the controller, which rejects it with its own error toast.
    EXPECT_TRUE(waitUntil([&] { return state->toastBanner().has_value(); }));
    EXPECT_TRUE(state->toastBanner()->isError);

    // Plain text carries no URLs, so the drag is refused even though the text is a valid magnet
    // link.
    QMimeData text;
    text.setText(QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"));
    QDragEnterEvent refused(QPoint(300, 300), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Set to refused beforehand, so only the view itself could turn it into accepted.
    refused.setAccepted(false);
    QApplication::sendEvent(&view(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(view().isDropTargeted());
}

TEST_F(WindowTest, PopoverFollowsTheController)
{
    MenuBarTransferPopoverView popover(*state, {});
    popover.show();
    EXPECT_EQ(popover.width(), 340);
    // The harness has no engine, so the popover stays at its starting text and lists no rows.
    EXPECT_EQ(popover.statusText(), QStringLiteral("Starting…"));
    EXPECT_TRUE(popover.rowTitles().isEmpty());
    const auto items = popover.speedCapMenu()->actions();
    ASSERT_EQ(items.size(), 3);
    // The check mark is part of the text and stands before the cap in force, here none.
    EXPECT_EQ(items.at(0)->text(), QStringLiteral("✓ Unlimited Speed"));
    EXPECT_EQ(items.at(1)->text(), QStringLiteral("Cap 10 MB/s"));
    EXPECT_EQ(popover.capButton()->accessibleName(), QStringLiteral("Speed"));
    items.at(1)->trigger();
    // 10 MB/s is stored in KB/s: 10 * 1024 = 10240.
    EXPECT_TRUE(waitUntil([&] { return state->config().downloadLimitKBps == 10240; }));
    EXPECT_EQ(popover.capButton()->accessibleName(), QStringLiteral("Cap 10M"));
    // The actions are asked for again instead of using the list from above, so the check also
    // holds when the menu was rebuilt.
    EXPECT_EQ(popover.speedCapMenu()->actions().at(1)->text(), QStringLiteral("✓ Cap 10 MB/s"));
}

TEST_F(WindowTest, OnlyTheSelectedScreenExistsAndStartsAfresh)
{
    int made = 0;
    // Replaces the fixture's window. The new one is built before the assignment destroys the old,
    // so both exist over the same controller for a moment.
    window = std::make_unique<MainWindow>(
        *state, ScreenSet().add(AppSection::settings, [&made](AppState&, QWidget* parent) -> QWidget* {
            // Counts how often the set is asked for a screen, which tells a rebuilt screen from
            // one that was kept.
            ++made;
            auto* screen = new QWidget(parent);
            screen->setObjectName(QStringLiteral("settingsScreen"));
            return screen;
        }));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(view().detailScreen(), nullptr); // transfers: not in the set, an empty detail area
    state->setSelectedSection(AppSection::settings);
    ASSERT_TRUE(view().detailScreen());
    EXPECT_EQ(view().detailScreen()->objectName(), QStringLiteral("settingsScreen"));
    // The screen fills what the sidebar and the divider leave of the 1240 by 790 view.
    EXPECT_EQ(view().detailScreen()->size(), QSize(1240 - 217 - SidebarResizeDivider::kWidth, 790));
    // A QPointer turns null when its widget is destroyed, so it can tell deleted from merely
    // hidden. The deletion may be deferred, hence the wait below.
    QPointer<QWidget> first = view().detailScreen();
    state->setSelectedSection(AppSection::glowreel);
    EXPECT_EQ(view().detailScreen(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return first.isNull(); }));
    state->setSelectedSection(AppSection::settings);
    // Coming back to the section made a second screen, so nothing kept inside a screen survives a
    // change of section.
    EXPECT_EQ(made, 2);
    // The screen factory refers to the local counter, so the window that may hold the factory is
    // destroyed while the counter still exists.
    window.reset();
}
