#pragma once

// The two cards at the foot of the sidebar: the update pill (offer, progress, restart) and the
// engine and companion card. Both follow the controller and keep no state of their own.

#include <QWidget>

namespace fernwake {

class AppState;
class KitPaintedButton;

class SidebarUpdatePill : public QWidget {
    Q_OBJECT
public:
    SidebarUpdatePill(AppState& state, bool isCompact, QWidget* parent = nullptr);

    void setCompact(bool isCompact);
    // The height the pill takes at the present state; 0 when it shows nothing.
    int preferredHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    AppState& m_state;
    bool m_isCompact;
    KitPaintedButton* m_button;
};

class SidebarEngineAndCompanionCard : public QWidget {
    Q_OBJECT
public:
    SidebarEngineAndCompanionCard(AppState& state, bool isCompact, QWidget* parent = nullptr);

    void setCompact(bool isCompact);
    int preferredHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void placeButton();
    QRectF compactDotRect() const;

    AppState& m_state;
    bool m_isCompact;
    KitPaintedButton* m_companion;
};

} // namespace fernwake
