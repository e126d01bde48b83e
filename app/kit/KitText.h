#pragma once

#include "kit/KitFonts.h"

#include <QColor>
#include <QLabel>
#include <QString>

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

} // namespace fernwake
