#pragma once

// The tray's pop-over: engine state and ratio, speeds with their history, the first four transfers
// with pause/resume and Watch, paste, pause all, resume all, a quick speed cap and "Open Fernwake".
// A frameless window 340 wide whose height follows its content; it keeps no state of its own.

#include <QWidget>

#include <functional>

class QMenu;
class QVBoxLayout;

namespace fernwake {

class AppState;
class KitLabel;
class KitPaintedButton;
class SpeedSparklineView;

class MenuBarTransferPopoverView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;

    // `openMainWindow` brings the main window up (the tray passes its own).
    MenuBarTransferPopoverView(AppState& state, std::function<void()> openMainWindow, QWidget* parent = nullptr);

    // Shown as a window of its own: frameless, closing when it loses focus.
    void setPopupBehaviour(bool popup);

    // For tests and screenshots.
    QString statusText() const;
    QStringList rowTitles() const;
    QMenu* speedCapMenu() const { return m_capMenu; }
    KitPaintedButton* capButton() const { return m_capButton; }
    QList<KitPaintedButton*> bottomButtons() const { return m_bottomButtons; }
    QWidget* rowsArea() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refreshHeader();
    void refreshSpeeds();
    void rebuildRows();
    void refreshCap();
    void fitHeight();

    AppState& m_state;
    std::function<void()> m_openMainWindow;
    KitLabel* m_status;
    KitLabel* m_downSpeed;
    KitLabel* m_upSpeed;
    SpeedSparklineView* m_sparkline;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    KitPaintedButton* m_capButton;
    QMenu* m_capMenu;
    QList<KitPaintedButton*> m_bottomButtons;
    bool m_popup = false;
};

} // namespace fernwake
