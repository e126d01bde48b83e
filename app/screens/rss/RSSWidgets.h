#pragma once

// Small painted pieces the RSS screen is built from that the kit does not offer: the capsule
// toggle, a rounded plain box and layout shorthands.

#include "kit/KitFonts.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QHBoxLayout;
class QLineEdit;
class QScrollArea;
class QScrollBar;
class QVBoxLayout;

namespace fernwake {

class KitLabel;

KitLabel* rssLabel(const QString& text, qreal size, FontWeight weight, FontDesign design, const QColor& color,
    QWidget* parent = nullptr);
// A layout on `owner` with no margins.
QHBoxLayout* rssRow(QWidget* owner, int spacing);
QVBoxLayout* rssColumn(QWidget* owner, int spacing);
// Deletes every item of a layout, widgets included.
void rssClearLayout(QBoxLayout* layout);
// A horizontal scroll area without indicators around `content`, as tall as the content.
QScrollArea* rssSideScroller(QWidget* content, QWidget* parent = nullptr);

// A button shown on or off: clicking reports through the action, the owner sets the state.
class RSSOnOffButton : public QAbstractButton {
    Q_OBJECT
public:
    RSSOnOffButton(std::function<void()> action, QWidget* parent);
    void setOn(bool on);
    bool isOn() const { return m_on; }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    bool m_on = false;
};

// The builder's capsule toggle: a check symbol and a title, mint when on.
class RSSPillToggle : public RSSOnOffButton {
    Q_OBJECT
public:
    RSSPillToggle(const QString& title, std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};

// A continuous rounded rectangle with a fill and an optional border, behind its children.
class RSSRoundedBox : public QWidget {
    Q_OBJECT
public:
    RSSRoundedBox(qreal radius, const QColor& fill, const QColor& border, qreal borderWidth, QWidget* parent = nullptr);
    // Borders the box with the theme's chromeStroke gradient instead of the plain colour.
    void setChromeBorder(bool chrome) { m_chromeBorder = chrome; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    QColor m_fill;
    QColor m_border;
    qreal m_borderWidth;
    bool m_chromeBorder = false;
};

} // namespace fernwake
