#pragma once

#include <QColor>
#include <QWidget>

namespace fernwake {

// How a KitRoundedBox is drawn: a continuous rounded fill and an optional edge.
struct RoundedBoxLook {
    enum class Edge {
        None,
        // A subtleBorder rim drawn inside the box's edge (the transfers screen's boxes).
        Rim,
        // A line of the edge colour centred half its width inside the edge, the fill inset with it.
        Line,
        // The Line in the chromeStroke gradient.
        ChromeLine,
    };

    qreal radius = 0;
    QColor fill;
    Edge edge = Edge::None;
    QColor edgeColor;
    qreal edgeWidth = 0;

    static RoundedBoxLook filled(qreal radius, const QColor& fill);
    static RoundedBoxLook rimmed(qreal radius, const QColor& fill);
    static RoundedBoxLook lined(qreal radius, const QColor& fill, const QColor& line, qreal width);
    static RoundedBoxLook chromeLined(qreal radius, const QColor& fill, qreal width);
};

// A container on a rounded fill, behind its children.
class KitRoundedBox : public QWidget {
    Q_OBJECT
public:
    explicit KitRoundedBox(const RoundedBoxLook& look, QWidget* parent = nullptr);

    const RoundedBoxLook& look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RoundedBoxLook m_look;
};

} // namespace fernwake
