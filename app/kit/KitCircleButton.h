#pragma once

#include "kit/KitFonts.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <functional>

class QMenu;

namespace fernwake {

// How a KitCircleButton draws: a filled circle, an optional rim and one glyph in its middle.
struct CircleButtonLook {
    enum class Rim { None, Plain, Chrome };
    enum class Glyph { Symbol, Play };

    // The circle's box (the button's size hint) and how far the circle sits inside it.
    qreal diameter = 30;
    qreal inset = 0.5;
    QColor fill;
    Rim rim = Rim::Chrome;
    QColor rimColor;
    qreal rimWidth = 0.75;
    Glyph glyph = Glyph::Symbol;
    QString symbol;
    qreal symbolSize = 12;
    FontWeight symbolWeight = FontWeight::Semibold;
    QColor ink;
    // The glyph's colour while the button is active (setActive), when it differs.
    QColor activeInk;
    // 1 keeps the look while held.
    qreal pressedOpacity = 0.7;

    // A quiet circle in subtlePillFill with a chrome rim and a secondaryText glyph.
    static CircleButtonLook quiet(const QString& symbol, qreal symbolSize);
    // The quiet circle holding the play glyph (a watchlist entry's play action).
    static CircleButtonLook quietPlay();
    // A mint-tinted circle holding the mint play glyph (a stream's play action), 29 across.
    static CircleButtonLook mintPlay();
    // A rimless 26 circle whose symbol is mint while active, else muted (the search row's globe).
    static CircleButtonLook search(const QString& symbol);
};

// A plain round button holding one glyph. Its help text is its tooltip and accessible name; a click
// runs the action, or opens the menu when one is given.
class KitCircleButton : public QAbstractButton {
    Q_OBJECT
public:
    KitCircleButton(
        CircleButtonLook look, const QString& helpText, std::function<void()> action, QWidget* parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    // A menu opened under the button on a click in place of the action. The button does not own it.
    void setMenu(QMenu* menu) { m_menu = menu; }
    QMenu* menu() const { return m_menu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CircleButtonLook m_look;
    std::function<void()> m_action;
    QMenu* m_menu = nullptr;
    bool m_active = false;
};

} // namespace fernwake
