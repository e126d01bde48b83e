#pragma once

// Small painted pieces the transfers screen, its pop-overs and the inspector share: a text in a kit font
// and colour, a figure tile and the faint divider.

#include "kit/KitFonts.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QMenu;

namespace fernwake {

// A label in a kit font and a theme colour, never styled by the desktop.
class KitText : public QLabel {
    Q_OBJECT
public:
    KitText(const QString& text, qreal size, FontWeight weight, FontDesign design, const QColor& color,
        QWidget* parent = nullptr);
    void setColor(const QColor& color);
    // One line cut with an ellipsis when the label is given less than its width (the default for a
    // label that does not wrap); off, the text is clipped as QLabel clips it.
    void setElided(bool elided);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_elided = true;
};

// A figure tile: a caption over a value, on a faint rounded fill, optionally rimmed.
class MetricTileView : public QWidget {
    Q_OBJECT
public:
    MetricTileView(qreal cornerRadius, qreal fillOpacity, bool rimmed, QWidget* parent = nullptr);
    void setContent(const QString& caption, const QString& value, bool highlighted);
    const QString& value() const { return m_value; }
    bool isHighlighted() const { return m_highlighted; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_cornerRadius;
    qreal m_fillOpacity;
    bool m_rimmed;
    QString m_caption;
    QString m_value;
    bool m_highlighted = false;
};

// The faint separator line (white at 0.09).
class DividerLine : public QWidget {
    Q_OBJECT
public:
    explicit DividerLine(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace fernwake
