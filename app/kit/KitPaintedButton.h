#pragma once

// A plain-style button whose look is drawn by a function: the shell's icon tiles, section buttons,
// dismiss crosses and link-like texts. It dims while held (the plain button look), shows its help
// text as a tooltip, takes Space and Return when focused, and repaints on hover.

#include <QAbstractButton>

#include <functional>

namespace fernwake {

struct KitPaintedButtonState {
    bool hovered = false;
    bool pressed = false;
};

class KitPaintedButton : public QAbstractButton {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter& painter, const QRectF& rect, const KitPaintedButtonState& state)>;

    KitPaintedButton(QSize size, Painter painter, std::function<void()> action, QWidget* parent = nullptr);

    void setPainter(Painter painter);
    void setAction(std::function<void()> action);
    void setFixedButtonSize(QSize size);
    void setHelpText(const QString& text);

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QSize m_size;
    Painter m_painter;
    std::function<void()> m_action;
};

} // namespace fernwake
