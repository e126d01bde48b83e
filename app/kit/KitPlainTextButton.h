#pragma once

#include "kit/KitFonts.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>

namespace fernwake {

// A plain text button (a link-like action): the title alone, dimmed while pressed.
class KitPlainTextButton : public QAbstractButton {
    Q_OBJECT
public:
    KitPlainTextButton(
        const QString& title, qreal size, FontWeight weight, const QColor& color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont m_font;
    QColor m_color;
};

} // namespace fernwake
