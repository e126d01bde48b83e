#pragma once

#include "kit/MetallicTextButton.h"

#include <QAbstractButton>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace fernwake {

// Base of the two round icon buttons: plain button behaviour (no pressed look of a style, the label
// dims while held), tooltip and accessible name from the help text, keyboard focus with Space/Return.
class KitIconButtonBase : public QAbstractButton {
    Q_OBJECT
public:
    KitIconButtonBase(
        const QString& systemName, const QString& helpText, std::function<void()> action, QWidget* parent = nullptr);

    const QString& systemName() const { return m_systemName; }
    const QString& helpText() const { return m_helpText; }
    void setSystemName(const QString& systemName);
    void setHelpText(const QString& helpText);
    void setAction(std::function<void()> action);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    KitControlState controlState() const;

private:
    QString m_systemName;
    QString m_helpText;
    std::function<void()> m_action;
};

// The quiet round toolbar button, 30 by 30: symbol 12 semibold, mint when highlighted.
class MetallicCircleIconButton : public KitIconButtonBase {
    Q_OBJECT
public:
    static constexpr qreal side = 30;

    MetallicCircleIconButton(const QString& systemName, const QString& helpText, bool isHighlighted,
        std::function<void()> action, QWidget* parent = nullptr);

    bool isHighlighted() const { return m_isHighlighted; }
    void setHighlighted(bool isHighlighted);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws the button centred in `rect`.
    static void paint(QPainter& painter, const QRectF& rect, const QString& systemName, bool isHighlighted,
        const KitControlState& state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void paintCircle(QPainter& painter, const QRectF& circle, const QString& systemName, bool isHighlighted,
        const KitControlState& state);

    bool m_isHighlighted;
};

// The silver round button for a main action, 31 by 31: symbol 12.5 bold in ink.
class MetallicPrimaryIconButton : public KitIconButtonBase {
    Q_OBJECT
public:
    static constexpr qreal side = 31;

    MetallicPrimaryIconButton(
        const QString& systemName, const QString& helpText, std::function<void()> action, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static void paint(QPainter& painter, const QRectF& rect, const QString& systemName, const KitControlState& state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void paintCircle(
        QPainter& painter, const QRectF& circle, const QString& systemName, const KitControlState& state);
};

} // namespace fernwake
