#pragma once

#include <QMargins>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace fernwake {

// The card look every panel, row and pop-over sits on: a continuous rounded rectangle filled with
// surfaceGradient, a rim inside its edge (liquidSilverGradient 1.15 wide when highlighted, else
// chromeStroke 0.85 wide) and, when highlighted, a shadow (black at 0.32, radius 8, 4 down).
struct MetallicCardLook {
    MetallicCardLook() = delete;

    static constexpr qreal highlightedRimWidth = 1.15;
    static constexpr qreal plainRimWidth = 0.85;
    static constexpr qreal shadowOpacity = 0.32;
    static constexpr qreal shadowRadius = 8;
    static constexpr qreal shadowOffsetY = 4;

    // Draws the card over `rect`; a highlighted card's shadow falls outside `rect` by shadowMargins().
    static void paint(QPainter& painter, const QRectF& rect, qreal cornerRadius, bool highlighted);
    // How far a card's shadow reaches beyond its shape on each side (none when not highlighted).
    static QMargins shadowMargins(bool highlighted);
};

// The card as a container widget: it paints the card behind its children and adds no padding of its
// own (give its layout the content's padding). The widget is the card's shape, so a highlighted card's
// edges line up with a plain one's and with the header's: its shadow, which falls outside, is painted
// by the nearest ancestor with room for it, behind the card. A card may instead keep the room inside
// itself (setReservesShadowRoom); cardRect() is the shape either way.
class MetallicCard : public QWidget {
    Q_OBJECT
public:
    MetallicCard(qreal cornerRadius, bool highlighted, QWidget* parent = nullptr);

    qreal cornerRadius() const { return m_cornerRadius; }
    bool highlighted() const { return m_highlighted; }
    void setCornerRadius(qreal cornerRadius);
    void setHighlighted(bool highlighted);
    // Whether the widget keeps room for the highlighted shadow inside itself (off by default).
    void setReservesShadowRoom(bool reserves);
    // The widget that paints the shadow of a card that keeps no room; none while none is needed.
    QWidget* shadowHost() const { return m_shadowHost; }

    // The card's shape inside the widget.
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void updateMargins();
    void updateShadowHost();

    qreal m_cornerRadius;
    bool m_highlighted;
    bool m_reservesShadowRoom = false;
    QPointer<QWidget> m_shadowHost;
    QRect m_shadowInHost;
};

// The shorthand: puts `content` into a new card (content fills the card; the card adds no padding).
MetallicCard* metallicCard(QWidget* content, qreal cornerRadius, bool highlighted, QWidget* parent = nullptr);

} // namespace fernwake
