#pragma once

// The strip's speed card of the transfers screen.

#include "kit/KitFonts.h"
#include "kit/KitIcons.h"
#include "kit/KitPainting.h"
#include "kit/MetallicCard.h"
#include "kit/MetallicTheme.h"
#include "kit/SpeedSparklineView.h"

#include "model/ByteFormatters.h"
#include "model/GlobalSessionStats.h"

#include <QElapsedTimer>
#include <QPainter>

namespace fernwake {

// The strip's live speeds: down and up read-outs and the sparkline, on a plain card.
class TelemetryReadoutCard : public QWidget {
public:
    explicit TelemetryReadoutCard(QWidget* parent = nullptr)
        : QWidget(parent)
        , m_font(kitFont(11.5, FontWeight::Semibold, FontDesign::Monospaced))
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setStats(const GlobalSessionStats& stats)
    {
        const QString down = ByteFormatters::formatSpeed(stats.downloadSpeedBps);
        const QString up = ByteFormatters::formatSpeed(stats.uploadSpeedBps);
        if (down == m_down && up == m_up && stats.speedHistory == m_samples)
            return;
        m_down = down;
        m_up = up;
        m_samples = stats.speedHistory;
        updateGeometry();
        update();
    }
    const QString& downText() const { return m_down; }
    const QString& upText() const { return m_up; }
    // One read-out: the arrow, 4, then the speed as wide as its text (the card follows its read-outs
    // instead of keeping room for the widest speed).
    static qreal readoutWidth(const QFont& font, const QString& text)
    {
        return KitIcons::symbolBoxSize(10) + 4 + textWidth(font, text);
    }
    // Padded 12 aside, 12 between the two read-outs and the 68-wide sparkline.
    static qreal cardWidth(const QFont& font, const QString& down, const QString& up)
    {
        return 12 + readoutWidth(font, down) + 12 + readoutWidth(font, up) + 12 + 68 + 12;
    }
    const QFont& readoutFont() const { return m_font; }
    QSize sizeHint() const override
    {
        return QSize(qCeil(cardWidth(m_font, m_down, m_up)), qCeil(7 + std::max<qreal>(lineHeight(m_font), 18) + 7));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect());
        MetallicCardLook::paint(painter, shape, 11, false);
        const qreal symbol = KitIcons::symbolBoxSize(10);
        qreal x = 12;
        const QRectF band(0, 7, shape.width(), shape.height() - 14);
        auto drawReadout = [&](const QString& arrow, const QColor& arrowColor, const QString& text) {
            const qreal readout = readoutWidth(m_font, text);
            KitIcons::paintSymbol(painter, QRectF(x, band.center().y() - symbol / 2, symbol, symbol), arrow, 10,
                FontWeight::Bold, arrowColor);
            paintTextLine(painter, QRectF(x + symbol + 4, band.y(), readout - symbol - 4 + 1, band.height()), text,
                m_font, MetallicTheme::primaryText(), true);
            x += readout + 12;
        };
        drawReadout(QStringLiteral("arrow.down"), MetallicTheme::secondaryText(), m_down);
        drawReadout(QStringLiteral("arrow.up"), MetallicTheme::accentMint(), m_up);
        // The sparkline keeps the trailing 68 points whatever width the row gives the card.
        SpeedSparklineView::paint(painter, QRectF(shape.width() - 12 - 68, band.center().y() - 9, 68, 18), m_samples);
    }

private:
    QFont m_font;
    QString m_down = QStringLiteral("0.0 KB/s");
    QString m_up = QStringLiteral("0.0 KB/s");
    QList<SpeedSample> m_samples;
};

} // namespace fernwake
