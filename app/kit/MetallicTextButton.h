#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

namespace fernwake {

class EasedValue;

enum class MetallicButtonStyle {
    // The one main action of a panel: silver capsule, ink label, rounded semibold 12.5.
    Primary,
    // Every other action: faint capsule with a chrome rim, light label, rounded medium 12.5.
    Secondary,
};

// Drawing state shared by the kit's buttons.
struct KitControlState {
    qreal pressAmount = 0; // 0 released, 1 pressed; animated in between
    bool enabled = true;
    bool focused = false; // keyboard focus: a ring is drawn
};

// The part of a paint cache key that a control state gives.
QString stateKey(const KitControlState& state);

// A text button in one of the two button styles. Takes keyboard focus; Space and Return click it.
// The pressed look (opacity and scale) eases out over 0.13 s on press and on release.
class MetallicTextButton : public QAbstractButton {
    Q_OBJECT
public:
    MetallicTextButton(
        MetallicButtonStyle style, const QString& title, std::function<void()> action, QWidget* parent = nullptr);
    ~MetallicTextButton() override;

    MetallicButtonStyle buttonStyle() const { return m_style; }
    void setAction(std::function<void()> action);
    // A symbol before the title, 6 apart, both in `labelColor` when given (a destructive action's
    // red), else in the style's label colour.
    void setLeadingSymbol(const QString& systemName, const std::optional<QColor>& labelColor = std::nullopt);
    const QString& leadingSymbol() const { return m_symbol; }
    qreal pressAmount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static QSizeF sizeFor(MetallicButtonStyle style, const QString& title);
    // Draws the button in `rect` (its natural size is sizeFor()).
    static void paint(QPainter& painter, const QRectF& rect, MetallicButtonStyle style, const QString& title,
        const KitControlState& state);

protected:
    // The title's font and the capsule's padding around it, for buttons that draw more in the capsule.
    static QFont titleFont(MetallicButtonStyle style);
    static qreal horizontalPadding(MetallicButtonStyle style);
    static constexpr qreal verticalPadding = 7.5;

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static void paintDirect(QPainter& painter, const QRectF& rect, MetallicButtonStyle style, const QString& title,
        const KitControlState& state, const QString& symbol = {}, const std::optional<QColor>& labelColor = {});
    qreal labelWidth() const;

    MetallicButtonStyle m_style;
    QString m_symbol;
    std::optional<QColor> m_labelColor;
    std::function<void()> m_action;
    EasedValue* m_press;
};

class MetallicPrimaryButton : public MetallicTextButton {
    Q_OBJECT
public:
    MetallicPrimaryButton(const QString& title, std::function<void()> action, QWidget* parent = nullptr);
};

class MetallicSecondaryButton : public MetallicTextButton {
    Q_OBJECT
public:
    MetallicSecondaryButton(const QString& title, std::function<void()> action, QWidget* parent = nullptr);
};

// A text button whose symbol is set 5 before the title in the label's ink (the companion screen's
// header and watch actions); the capsule is the style's own.
class MetallicSymbolTextButton : public MetallicTextButton {
    Q_OBJECT
public:
    MetallicSymbolTextButton(MetallicButtonStyle style, const QString& symbol, const QString& title,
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
