#pragma once

#include "kit/KitFonts.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace fernwake {

// One system symbol as a static picture (a symbol placed in a row).
class KitSymbolView : public QWidget {
    Q_OBJECT
public:
    KitSymbolView(
        const QString& systemName, qreal pointSize, FontWeight weight, const QColor& color, QWidget* parent = nullptr);

    void setSystemName(const QString& systemName);
    void setColor(const QColor& color);
    const QString& systemName() const { return m_systemName; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemName;
    qreal m_pointSize;
    FontWeight m_weight;
    QColor m_color;
};

// A button in the plain style whose label is one symbol (the clear and dismiss glyphs): the symbol
// dims while held; takes keyboard focus; Space and Return click it.
class KitSymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    KitSymbolButton(const QString& systemName, qreal pointSize, FontWeight weight, const QColor& color, qreal padding,
        const QString& accessibleName, std::function<void()> action, QWidget* parent = nullptr);

    const QString& systemName() const { return m_systemName; }
    void setSymbol(const QString& systemName, const QColor& color);
    void setAction(std::function<void()> action);
    // How far the symbol dims while held (0.72 unless set).
    void setPressedOpacity(qreal opacity) { m_pressedOpacity = opacity; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_systemName;
    qreal m_pointSize;
    FontWeight m_weight;
    QColor m_color;
    qreal m_padding;
    qreal m_pressedOpacity = 0.72;
    std::function<void()> m_action;
};

} // namespace fernwake
