#pragma once

// The two pop-overs of the transfers screen's header: the VPN tunnel lock and the battery and memory
// guard. Each is a popup frame anchored under its pill, closed by a click outside or Escape; each reads
// the controller's published state and hands every change to one controller method.

#include <QFrame>

namespace fernwake {

class PopUpPicker;

class AppState;
class EngineLoop;
class KitText;
class MetallicGlassGlarePill;
class MetallicTextButton;
class KitFigureTile;
class KitSwitch;

// The frame both pop-overs share: 300 wide, the canvas gradient behind, a rim, Escape closes.
class QuickPopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;

    explicit QuickPopover(QWidget* parent = nullptr);
    // Shows the pop-over centred under `anchor`, kept on the anchor's screen.
    void showBelow(QWidget* anchor);

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class VPNLockQuickPopoverView : public QuickPopover {
    Q_OBJECT
public:
    explicit VPNLockQuickPopoverView(AppState& appState, QWidget* parent = nullptr);
    explicit VPNLockQuickPopoverView(EngineLoop& engineLoop, QWidget* parent = nullptr);

    PopUpPicker* picker() const { return m_picker; }
    // The lock button, or null while none is shown.
    MetallicTextButton* lockButton() const { return m_lockButton; }
    MetallicGlassGlarePill* statusPill() const { return m_pill; }
    KitFigureTile* tunnelTile() const { return m_tunnel; }
    KitFigureTile* leakTile() const { return m_leak; }

private:
    void refresh();

    EngineLoop& m_engineLoop;
    MetallicGlassGlarePill* m_pill;
    KitFigureTile* m_tunnel;
    KitFigureTile* m_leak;
    PopUpPicker* m_picker;
    MetallicTextButton* m_lockButton = nullptr;
    QString m_lockArgument;
    int m_lockKind = -1;
};

class BatteryQuickPopoverView : public QuickPopover {
    Q_OBJECT
public:
    explicit BatteryQuickPopoverView(AppState& appState, QWidget* parent = nullptr);
    explicit BatteryQuickPopoverView(EngineLoop& engineLoop, QWidget* parent = nullptr);

    KitSwitch* idleSleepSwitch() const { return m_switch; }
    KitText* engineLine() const { return m_engine; }
    KitText* figure() const { return m_figure; }
    MetallicGlassGlarePill* powerPill() const { return m_pill; }

private:
    class Bar;
    void refresh();

    EngineLoop& m_engineLoop;
    MetallicGlassGlarePill* m_pill;
    KitText* m_figure;
    Bar* m_ownBar;
    KitText* m_engine;
    KitSwitch* m_switch;
};

} // namespace fernwake
