#pragma once

// Painted controls the settings and companion screens place and the kit does not carry: the screen's
// scroll area, the seed-ratio stepper, the interface pop-up picker, the
// recessed text field and a button with a leading symbol. Each draws itself with the
// kit's palette and primitives.

#include "kit/KitFonts.h"
#include "kit/KitPopUpPicker.h"
#include "kit/MetallicTextButton.h"

#include <QAbstractButton>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QMenu;

namespace fernwake {

// The screen's vertical scroll view: transparent over the window's background, with a thin painted
// scroll indicator shown while the content is taller than the view. Never scrolls sideways.
class ScreenScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit ScreenScrollArea(QWidget* parent = nullptr);

    // setWidget(), keeping the content transparent (the scroll area would fill it with the palette).
    void setContent(QWidget* content);
};

// A value label followed by the small up-and-down stepper. Each half steps once per click; a step
// beyond the bounds is not offered.
class RatioStepper : public QWidget {
    Q_OBJECT
public:
    struct Rules {
        std::function<double(double)> increment;
        std::function<double(double)> decrement;
        std::function<bool(double)> canIncrement;
        std::function<bool(double)> canDecrement;
        std::function<QString(double)> label;
    };

    RatioStepper(Rules rules, std::function<void(double)> onChange, QWidget* parent = nullptr);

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

// A plain text field inset 8 on a recessed rounded rectangle (radius 8).
class RecessedLineEdit : public QWidget {
    Q_OBJECT
public:
    RecessedLineEdit(const QFont& font, const QString& placeholder, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_edit;
};

// Keeps a wrapping label as tall as its text needs at the width it is given: box layouts hand a
// label nested in another box only its one-line height otherwise.
void keepWrappedHeight(QWidget* wrappingLabel);

// A plain widget to hold a layout, showing the window's background through.
QWidget* transparentContainer(QWidget* parent);

// A caption over a field, leading, 4 apart (the settings screen's labelled fields).
QWidget* captionedField(const QString& caption, QWidget* field, QWidget* parent = nullptr);

// A kit text button with a leading symbol in the label's ink.
class SymbolTextButton : public MetallicTextButton {
    Q_OBJECT
public:
    SymbolTextButton(MetallicButtonStyle style, const QString& symbol, const QString& title,
        std::function<void()> action, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    const QString& symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};

} // namespace fernwake
