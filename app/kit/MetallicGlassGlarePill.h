#pragma once

#include "kit/MetallicTheme.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace fernwake {

// The glassy status capsule: an optional leading symbol (or dot), then one line of monospaced text.
// Colour precedence for tint, dot and rim: warning, then secondary green, then neutral.
class MetallicGlassGlarePill : public QWidget {
    Q_OBJECT
public:
    MetallicGlassGlarePill(const QString& text, std::optional<QString> systemImage, bool showDot, bool isSecondaryGreen,
        bool isWarning, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setSystemImage(std::optional<QString> systemImage);
    void setShowDot(bool showDot);
    void setSecondaryGreen(bool isSecondaryGreen);
    void setWarning(bool isWarning);
    const QString& text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QSizeF sizeFor(const QString& text, const std::optional<QString>& systemImage, bool showDot);
    // Draws the pill in `rect`; text that does not fit is cut to one line.
    static void paint(QPainter& painter, const QRectF& rect, const QString& text,
        const std::optional<QString>& systemImage, bool showDot, bool isSecondaryGreen, bool isWarning);
    // The rim's gradient for a state (diagonal).
    static ThemeGradient rimGradient(bool isSecondaryGreen, bool isWarning);
    // The local glass text colour (0.9, 0.93, 0.93).
    static QColor textColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void paintDirect(QPainter& painter, const QRectF& rect, const QString& text,
        const std::optional<QString>& systemImage, bool showDot, bool isSecondaryGreen, bool isWarning);
    void changed();

    QString m_text;
    std::optional<QString> m_systemImage;
    bool m_showDot;
    bool m_isSecondaryGreen;
    bool m_isWarning;
};

// The glass capsule with symbol and text as a plain button (a header's status pill), its help text as
// tooltip; dims while held.
class MetallicGlassPillButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit MetallicGlassPillButton(const QString& helpText, QWidget* parent = nullptr);
    void setLook(const QString& text, const QString& symbol, bool green, bool warning);
    const QString& labelText() const { return m_text; }
    const QString& symbol() const { return m_symbol; }
    bool isGreen() const { return m_green; }
    bool isWarning() const { return m_warning; }
    QSize sizeHint() const override;
    // Clicks within a moment of a pop-over closing were the click that closed it.
    QElapsedTimer closedAt;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QString m_symbol;
    bool m_green = false;
    bool m_warning = false;
};

} // namespace fernwake
