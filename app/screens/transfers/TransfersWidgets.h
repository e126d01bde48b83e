#pragma once

// Small painted pieces the transfers screen, its pop-overs and the inspector share: a text in a kit font
// and colour, the capsule menu buttons of the strip, a capsule button with a symbol and a
// coloured title, a plain text button, a figure tile and the faint divider.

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

// The strip's borderless menu buttons: a capsule in subtlePillFill with a chrome rim, holding a symbol
// and an optional text; a click opens the menu under it.
class CapsuleMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    CapsuleMenuButton(const QString& systemName, qreal symbolSize, const QString& text, qreal horizontalPadding,
        QWidget* parent = nullptr);
    void setLabelText(const QString& text);
    const QString& labelText() const { return m_text; }
    // Called each time before the menu opens, so its entries follow the current state.
    void setMenuBuilder(std::function<void(QMenu&)> builder) { m_builder = std::move(builder); }
    // Builds the menu the button would open (tests read its actions).
    void fillMenu(QMenu& menu) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openMenu();

    QString m_systemName;
    qreal m_symbolSize;
    QString m_text;
    qreal m_padding;
    std::function<void(QMenu&)> m_builder;
};

// A capsule button in the secondary look with a leading symbol and a title in a given colour.
class SymbolCapsuleButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolCapsuleButton(
        const QString& systemName, const QString& title, const QColor& color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemName;
    QColor m_color;
};

// A plain text button: the title alone, dimmed while pressed.
class PlainTextButton : public QAbstractButton {
    Q_OBJECT
public:
    PlainTextButton(
        const QString& title, qreal size, FontWeight weight, const QColor& color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont m_font;
    QColor m_color;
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

// A container on a rounded fill, optionally rimmed in subtleBorder (the identity and comparison boxes).
class RoundedBox : public QWidget {
    Q_OBJECT
public:
    RoundedBox(qreal cornerRadius, const QColor& fill, bool rimmed, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_cornerRadius;
    QColor m_fill;
    bool m_rimmed;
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
