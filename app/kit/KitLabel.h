#pragma once

#include "kit/KitFonts.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace fernwake {

// Painted text with an optional leading symbol, as the design's labels: the symbol in the text's
// colour and size, then the text, on one line (cut at the end) or wrapped.
class KitLabel : public QWidget {
    Q_OBJECT
public:
    KitLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setColor(const QColor& color);
    void setFont(const QFont& font);
    // A leading symbol drawn at `pointSize` in `weight`; an empty name removes it.
    void setSymbol(const QString& systemName, qreal pointSize, FontWeight weight);
    void setWordWrap(bool wrap);
    const QString& text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;

    static constexpr qreal symbolSpacing = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal symbolWidth() const;

    QString m_text;
    QFont m_font;
    QColor m_color;
    QString m_symbol;
    qreal m_symbolPointSize = 0;
    FontWeight m_symbolWeight = FontWeight::Regular;
    bool m_wrap = false;
};

} // namespace fernwake
