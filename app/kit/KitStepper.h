#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace fernwake {

// A value label followed by the small up-and-down stepper. Each half steps once per click, the Up and
// Down keys step once each; a step beyond the bounds is not offered.
class KitStepper : public QWidget {
    Q_OBJECT
public:
    struct Rules {
        std::function<double(double)> increment;
        std::function<double(double)> decrement;
        std::function<bool(double)> canIncrement;
        std::function<bool(double)> canDecrement;
        std::function<QString(double)> label;
        // The widest label the bounds allow: the stepper keeps room for it so a row does not shift
        // while stepping.
        QString widestLabel;
    };

    KitStepper(Rules rules, std::function<void(double)> onChange, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return m_value; }
    QString labelText() const;
    QRectF upRect() const;
    QRectF downRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void step(bool up);
    QRectF stepperRect() const;

    Rules m_rules;
    std::function<void(double)> m_onChange;
    double m_value = 0;
    int m_pressed = 0; // 1 up, -1 down
};

} // namespace fernwake
