// The transfers screen inside the real main window, as a user meets it with the keyboard: Escape goes
// to the topmost layer only.

#include "fakes/SeededSession.h"

#include "screens/transfers/TransferInspectorModal.h"
#include "screens/transfers/TransfersView.h"

#include "kit/InlineAddTorrentBar.h"
#include "kit/KitMotion.h"
#include "screens/Screens.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowView.h"
#include "shell/Overlays.h"
#include "shell/ScreenSet.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

class TransfersWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KitAnimations::setEnabled(false);
        seeded = std::make_unique<SeededSession>(sampleTorrents(2));
        state = &seeded->start();
        ASSERT_TRUE(waitUntil([&] { return seeded->listsTransfers(2); }));
        ScreenSet screens;
        screens.add(AppSection::transfers, makeScreen<TransfersView>).setInspector(makeTransferInspector);
        window = std::make_unique<MainWindow>(*state, std::move(screens));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
    }
    void TearDown() override
    {
        window.reset();
        // Shuts the controller down as the application does on quitting.
        seeded.reset();
        KitAnimations::setEnabled(true);
    }
    MainWindowView& view() { return *window->view(); }
    TransfersView* screen() { return window->findChild<TransfersView*>(); }
    // Escape where the keyboard focus is, as a user presses it.
    void pressEscape()
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<SeededSession> seeded;
    AppState* state = nullptr;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(TransfersWindowTest, EscapeClosesTheTopmostLayerOnly)
{
    state->setShowInlineAddBar(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen());
    auto* bar = screen()->findChild<InlineAddTorrentBar*>();
    ASSERT_TRUE(bar && bar->isVisible());

    state->setInspectedTransferID(state->transfers().front().id());
    ASSERT_TRUE(view().inspectorOverlay());
    state->setGlowreelPromoEpisodeTitle(QStringLiteral("Show S01E02"));
    ASSERT_TRUE(view().installPromptOverlay());

    // Prompt first, with the focus left in the add bar's field beneath.
    bar->lineEdit()->setFocus();
    pressEscape();
    EXPECT_FALSE(state->glowreelPromoEpisodeTitle());
    EXPECT_TRUE(state->inspectedTransferID());
    EXPECT_TRUE(state->showInlineAddBar());

    // Then the inspector, then the add bar.
    pressEscape();
    EXPECT_FALSE(state->inspectedTransferID());
    EXPECT_TRUE(state->showInlineAddBar());
    pressEscape();
    EXPECT_FALSE(state->showInlineAddBar());

    // The inspector alone (no add bar) takes Escape wherever the focus is.
    state->setInspectedTransferID(state->transfers().front().id());
    ASSERT_TRUE(view().inspectorOverlay());
    screen()->setFocus();
    pressEscape();
    EXPECT_FALSE(state->inspectedTransferID());
}

// The inspector as the window builds it: 650 wide whatever its content, narrower only when the
// window offers less (28 around it).
TEST_F(TransfersWindowTest, TheInspectorIsAsWideAsTheWindowAllows)
{
    state->setInspectedTransferID(state->transfers().front().id());
    ModalOverlay* layer = view().inspectorOverlay();
    ASSERT_TRUE(layer);
    QCoreApplication::processEvents();
    EXPECT_EQ(layer->content()->width(), TransferInspectorModal::kMaxWidth);
    EXPECT_LE(std::abs(layer->content()->geometry().center().x() - layer->rect().center().x()), 1);
    window->resize(880, 600 + window->menuBar()->sizeHint().height());
    QCoreApplication::processEvents();
    EXPECT_EQ(layer->content()->width(), TransferInspectorModal::kMaxWidth);
    layer->resize(600, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(layer->content()->width(), 600 - 2 * 28);
}
