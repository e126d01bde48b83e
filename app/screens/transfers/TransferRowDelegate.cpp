/*
 * Lays out, paints and hit-tests the two kinds of rows, transfer cards and pending cards. The
 * button rectangles come from the same geometry methods for painting, hit testing and tooltips, so
 * what is drawn and what can be clicked agree; a change of button layout belongs in those methods.
 * Records are looked up in the model by row number, while the pressed button is matched by row
 * key. Cards, badges and buttons are kept as pixmaps and copied, whereas titles, progress, the
 * status line and the spinner are drawn at each paint.
 */
#include "screens/transfers/TransferRowDelegate.h"

#include "screens/transfers/TransferListModel.h"
#include "screens/transfers/TransferRowText.h"

#include "kit/FernwakeShapes.h"
#include "kit/KitFonts.h"
#include "kit/KitIcons.h"
#include "kit/KitPainting.h"
#include "kit/MetallicCard.h"
#include "kit/MetallicCircleIconButton.h"
#include "kit/MetallicProgressTrack.h"
#include "kit/MetallicTagPill.h"
#include "kit/MetallicTextButton.h"
#include "kit/MetallicTheme.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace fernwake {

namespace {

constexpr qreal kCardPadding = 15;
constexpr qreal kLine1Height = 40;
constexpr qreal kTileSide = 36;
constexpr qreal kButtonSide = 30;
constexpr qreal kButtonSpacing = 6;
constexpr qreal kWatchPillHeight = 26;
constexpr qreal kStatusRowHeight = 15;
constexpr qreal kPendingPadding = 14;
constexpr qreal kPendingTile = 34;
const QString kCancelTitle = QStringLiteral("Cancel");

QColor dotColor(TransferRowText::DotColor color)
{
    switch (color) {
    case TransferRowText::DotColor::mint:
        return MetallicTheme::accentMint();
    case TransferRowText::DotColor::muted:
        return MetallicTheme::mutedText();
    case TransferRowText::DotColor::error:
        return MetallicTheme::accentError();
    }
    return MetallicTheme::mutedText();
}

// Metrics of the few fonts the rows use, made once: constructing them per text costs a lookup each.
const QFontMetricsF& metricsOf(const QFont& font)
{
    // Keyed by the font's own description, so equal fonts share an entry whichever QFont object
    // they come from.
    static QHash<QString, QFontMetricsF> cache;
    const QString key = font.key();
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, QFontMetricsF(font));
    return *it;
}

// One line of text from `x` on the baseline that centres it in a band; returns the width drawn.
qreal drawText(QPainter& painter, const QFont& font, const QColor& color, qreal x, const QRectF& band,
    const QString& text, qreal maxWidth)
{
    const QFontMetricsF& metrics = metricsOf(font);
    // Text that fits is drawn as it is; longer text ends in an ellipsis. A negative width, which
    // the status line can ask for on a narrow card, counts as 0.
    const QString shown = metrics.horizontalAdvance(text) > maxWidth
        ? metrics.elidedText(text, Qt::ElideRight, std::max<qreal>(maxWidth, 0))
        : text;
    painter.setFont(font);
    painter.setPen(color);
    // Centres ascent plus descent on the band. With the centre at 20, ascent 10 and descent 4, the
    // baseline is 23, so the text box runs from 13 to 27.
    const qreal baseline = band.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    painter.drawText(QPointF(x, baseline), shown);
    return metrics.horizontalAdvance(shown);
}

} // namespace

TransferRowDelegate::TransferRowDelegate(const TransferListModel* model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_iconFont(kitFont(14.5, FontWeight::Medium, FontDesign::Default))
    , m_titleFont(kitFont(14, FontWeight::Semibold, FontDesign::Rounded))
    , m_rawTitleFont(kitFont(13, FontWeight::Semibold, FontDesign::Monospaced))
    , m_alternateFont(kitFont(12, FontWeight::Regular, FontDesign::Default))
    , m_statusFont(kitFont(11, FontWeight::Medium, FontDesign::Monospaced))
    , m_statusBoldFont(kitFont(11, FontWeight::Semibold, FontDesign::Monospaced))
    , m_errorFont(kitFont(11, FontWeight::Regular, FontDesign::Default))
    , m_watchFont(kitFont(11.5, FontWeight::Semibold, FontDesign::Rounded))
    , m_pendingTitleFont(kitFont(13.5, FontWeight::Semibold, FontDesign::Rounded))
    , m_pendingCaptionFont(kitFont(11, FontWeight::Regular, FontDesign::Monospaced))
{
    // Left padding, play mark, gap, text and right padding. paintTransfer places the mark and the
    // text with the same 11, 9 and 5, so a change here needs the same change there.
    m_watchPillWidth = 11 + 9 + 5 + textWidth(m_watchFont, QStringLiteral("Watch")) + 11;
}

// The gap belongs to the row above it, as part of its size hint. The last pending row before a
// transfer gets the section gap; a pending row at the very end of the list gets the ordinary
// pending one.
qreal TransferRowDelegate::spacingBelow(int row) const
{
    if (m_model->kindAt(row) == TransferListModel::RowKind::transfer)
        return kTransferSpacing;
    if (row + 1 < m_model->rowCount() && m_model->kindAt(row + 1) == TransferListModel::RowKind::transfer)
        return kSectionSpacing;
    return kPendingSpacing;
}

QSize TransferRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool pending = m_model->kindAt(index.row()) == TransferListModel::RowKind::pending;
    const qreal height = (pending ? kPendingCardHeight : kTransferCardHeight) + spacingBelow(index.row());
    return QSize(std::max(option.rect.width(), 1), qRound(height));
}

QRectF TransferRowDelegate::cardRect(const QRect& rowRect, int row) const
{
    const bool pending = m_model->kindAt(row) == TransferListModel::RowKind::pending;
    // The card starts at the top of the row and leaves the spacing below it free. The width stays
    // at 120 or more, so a very narrow view cuts the card off instead of turning its rectangle
    // inside out.
    return QRectF(rowRect.x() + kSideInset, rowRect.y(), std::max<qreal>(rowRect.width() - 2 * kSideInset, 120),
        pending ? kPendingCardHeight : kTransferCardHeight);
}

TransferRowDelegate::TransferButtons TransferRowDelegate::transferButtons(
    const QRectF& card, const TransferItem& item) const
{
    TransferButtons buttons;
    const qreal top = card.y() + kCardPadding;
    qreal right = card.right() - kCardPadding;
    // Placed from the right edge inwards. With card.right() at 600, inspect spans 555 to 585,
    // reveal 519 to 549, pauseResume 483 to 513, and the watch pill ends at 477.
    buttons.inspect = QRectF(right - kButtonSide, top, kButtonSide, kButtonSide);
    right = buttons.inspect.left() - kButtonSpacing;
    buttons.reveal = QRectF(right - kButtonSide, top, kButtonSide, kButtonSide);
    right = buttons.reveal.left() - kButtonSpacing;
    buttons.pauseResume = QRectF(right - kButtonSide, top, kButtonSide, kButtonSide);
    right = buttons.pauseResume.left() - kButtonSpacing;
    // Without a pill the rectangle stays empty, which painting and hit testing read as no button.
    // The pill is lower than the round buttons, so it is moved down by (30 - 26) / 2 = 2 to share
    // their centre line.
    if (TransferRowText::showsWatchPill(item))
        buttons.watch = QRectF(
            right - m_watchPillWidth, top + (kButtonSide - kWatchPillHeight) / 2, m_watchPillWidth, kWatchPillHeight);
    return buttons;
}

QRectF TransferRowDelegate::pendingCancelRect(const QRectF& card) const
{
    const QSizeF size = MetallicTextButton::sizeFor(MetallicButtonStyle::Secondary, kCancelTitle);
    return QRectF(card.right() - kPendingPadding - size.width(), card.center().y() - size.height() / 2, size.width(),
        size.height());
}

QRectF TransferRowDelegate::buttonRect(const QRect& rowRect, int row, RowButton button) const
{
    const QRectF card = cardRect(rowRect, row);
    // Cancel exists on pending rows alone and the other four on transfers alone; asking for the
    // wrong one gives an empty rectangle, so buttonAt can try each button on either kind of row.
    if (m_model->pendingAt(row))
        return button == RowButton::cancel ? pendingCancelRect(card) : QRectF();
    const TransferItem* item = m_model->transferAt(row);
    if (!item)
        return {};
    const TransferButtons buttons = transferButtons(card, *item);
    switch (button) {
    case RowButton::watch:
        return buttons.watch;
    case RowButton::pauseResume:
        return buttons.pauseResume;
    case RowButton::reveal:
        return buttons.reveal;
    case RowButton::inspect:
        return buttons.inspect;
    default:
        return {};
    }
}

RowButton TransferRowDelegate::buttonAt(const QRect& rowRect, int row, QPointF point) const
{
    for (RowButton button :
        {RowButton::watch, RowButton::pauseResume, RowButton::reveal, RowButton::inspect, RowButton::cancel}) {
        const QRectF rect = buttonRect(rowRect, row, button);
        if (!rect.isEmpty() && rect.contains(point))
            return button;
    }
    return RowButton::none;
}

QString TransferRowDelegate::helpText(int row, RowButton button) const
{
    const TransferItem* item = m_model->transferAt(row);
    // Pending rows have no help texts, so their Cancel button shows no tooltip; the view hides the
    // tooltip on an empty string.
    if (!item)
        return {};
    switch (button) {
    case RowButton::watch:
        return TransferRowText::watchPillHelp(*item);
    case RowButton::pauseResume:
        return TransferRowText::pauseResumeHelp(*item);
    case RowButton::reveal:
        return TransferRowText::kRevealHelp;
    case RowButton::inspect:
        return TransferRowText::kInspectHelp;
    default:
        return {};
    }
}

void TransferRowDelegate::paintCard(QPainter& painter, const QRectF& card, qreal cornerRadius, bool highlighted) const
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Cards sit on whole logical pixels (rows and insets are whole numbers), so one pixmap per size
    // serves every row.
    const QMargins margins = MetallicCardLook::shadowMargins(highlighted);
    // Holds size, corner radius, highlight and pixel ratio but not the position, so equal cards
    // share one picture.
    const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                            .arg(card.width())
                            .arg(card.height())
                            .arg(cornerRadius)
                            .arg(highlighted)
                            .arg(ratio);
    auto it = m_cardCache.find(key);
    if (it == m_cardCache.end()) {
        // Resizing the list makes a new card size at each step; once more than 16 pictures are
        // held, the next new one empties the cache first.
        if (m_cardCache.size() > 16)
            m_cardCache.clear();
        // The shadow reaches beyond the card, so the pixmap is larger by the margins, and drawing
        // shifts it back by the left and top margin to bring the card itself to its place.
        const QSizeF logical(
            card.width() + margins.left() + margins.right(), card.height() + margins.top() + margins.bottom());
        QPixmap pixmap((logical * ratio).toSize());
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter cardPainter(&pixmap);
        cardPainter.setRenderHint(QPainter::Antialiasing);
        MetallicCardLook::paint(
            cardPainter, QRectF(margins.left(), margins.top(), card.width(), card.height()), cornerRadius, highlighted);
        cardPainter.end();
        it = m_cardCache.insert(key, pixmap);
    }
    painter.drawPixmap(QPointF(card.x() - margins.left(), card.y() - margins.top()), *it);
}

// draw gets a rectangle that starts at (0, 0), and it runs only when no picture is stored. The key
// therefore has to name everything the look depends on besides size and pixel ratio, such as text,
// symbol and pressed state; a state left out of it would show a stale picture.
void TransferRowDelegate::paintCached(QPainter& painter, const QRectF& rect, const QString& key,
    const std::function<void(QPainter&, const QRectF&)>& draw) const
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A pixmap at the piece's own size, placed on the device pixel grid so it is copied, never resampled.
    const QSize pixels(qCeil(rect.width() * ratio), qCeil(rect.height() * ratio));
    const QString fullKey = key + QStringLiteral("|%1x%2|%3").arg(pixels.width()).arg(pixels.height()).arg(ratio);
    auto it = m_pieceCache.find(fullKey);
    if (it == m_pieceCache.end()) {
        if (m_pieceCache.size() > 512)
            m_pieceCache.clear();
        QPixmap pixmap(pixels);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter piecePainter(&pixmap);
        piecePainter.setRenderHint(QPainter::Antialiasing);
        draw(piecePainter, QRectF(QPointF(0, 0), rect.size()));
        piecePainter.end();
        it = m_pieceCache.insert(fullKey, pixmap);
    }
    // Rounds to whole device pixels. At a ratio of 1.5, x = 10.3 is 15.45 device pixels, goes to
    // 15 and is drawn at 10.
    const qreal x = std::round(rect.x() * ratio) / ratio;
    const qreal y = std::round(rect.y() * ratio) / ratio;
    painter.drawPixmap(QPointF(x, y), *it);
}

void TransferRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRectF card = cardRect(option.rect, index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (const TransferItem* item = m_model->transferAt(index.row()))
        paintTransfer(*painter, card, *item);
    else if (const PendingMagnetItem* pending = m_model->pendingAt(index.row()))
        paintPending(*painter, card, *pending);
    painter->restore();
}

void TransferRowDelegate::paintTransfer(QPainter& painter, const QRectF& card, const TransferItem& item) const
{
    paintCard(painter, card, 15, false);
    const QRectF content = card.adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding);
    const QString key = item.id();
    // Row key, button and flag have to match together; the flag drops while the pointer is dragged
    // off the button.
    auto stateOf = [&](RowButton button) {
        KitControlState state;
        if (m_buttonState.rowKey == key && m_buttonState.button == button && m_buttonState.pressed)
            state.pressAmount = 1;
        return state;
    };

    // Line 1: icon tile, title block, buttons.
    const QRectF tile(content.x(), content.y(), kTileSide, kTileSide);
    fillContinuousRect(painter, tile, 10, MetallicTheme::subtlePillFill());
    KitIcons::paintSymbol(
        painter, tile, TransferRowText::iconSymbol(item), 14.5, FontWeight::Medium, MetallicTheme::secondaryText());

    const TransferButtons buttons = transferButtons(card, item);
    // The title block ends 10 before the leftmost button, which is the watch pill where shown and
    // otherwise pauseResume.
    const qreal clusterLeft = buttons.watch.isEmpty() ? buttons.pauseResume.left() : buttons.watch.left();
    const qreal titleX = tile.right() + 12;
    const qreal titleWidth = std::max<qreal>(clusterLeft - 10 - titleX, 0);
    const TransferRowText::TitleBlock block = TransferRowText::titleBlock(item, m_showRawFilenames);
    if (block.isRaw) {
        const QRectF band(titleX, content.y(), titleWidth, lineHeight(m_rawTitleFont));
        drawText(painter, m_rawTitleFont, MetallicTheme::primaryText(), titleX, band, block.title, titleWidth);
    } else {
        const QRectF band(titleX, content.y(), titleWidth, lineHeight(m_titleFont));
        const qreal drawn =
            drawText(painter, m_titleFont, MetallicTheme::primaryText(), titleX, band, block.title, titleWidth);
        if (!block.alternate.isEmpty()) {
            // The alternate title shares the title's baseline.
            const QFontMetricsF& titleMetrics = metricsOf(m_titleFont);
            const QFontMetricsF& altMetrics = metricsOf(m_alternateFont);
            const qreal baseline = band.center().y() + (titleMetrics.ascent() - titleMetrics.descent()) / 2;
            const qreal x = titleX + drawn + 8;
            const qreal room = titleX + titleWidth - x;
            if (room > 20) {
                painter.setFont(m_alternateFont);
                painter.setPen(MetallicTheme::mutedText());
                painter.drawText(QPointF(x, baseline), altMetrics.elidedText(block.alternate, Qt::ElideRight, room));
            }
        }
        qreal x = titleX;
        const qreal badgeTop = band.bottom() + 4;
        for (const QString& badge : block.badges) {
            const QSizeF size = MetallicTagPill::sizeFor(badge);
            // The first badge that does not fit ends the row, even if a later, shorter one would
            // fit, so the badges shown are an unbroken start of the list.
            if (x + size.width() > titleX + titleWidth)
                break;
            paintCached(painter, QRectF(QPointF(x, badgeTop), size), QStringLiteral("badge|") + badge,
                [&](QPainter& p, const QRectF& r) { MetallicTagPill::paint(p, r, badge, false); });
            x += size.width() + 5;
        }
    }

    if (!buttons.watch.isEmpty()) {
        const bool pressed = stateOf(RowButton::watch).pressAmount > 0;
        paintCached(painter, buttons.watch, pressed ? QStringLiteral("watch|down") : QStringLiteral("watch"),
            [&](QPainter& p, const QRectF& pill) {
                // Set on the pixmap's painter before anything is drawn, so it dims the whole pill;
                // the pressed look has its own key.
                if (pressed)
                    p.setOpacity(0.8);
                p.fillPath(continuousCapsule(pill), MetallicTheme::primaryButtonGradient().brush(pill));
                strokeRimInside(p, pill, pill.height() / 2, QColor(255, 255, 255, qRound(0.68 * 255)), 0.8);
                const QRectF mark(pill.x() + 11, pill.center().y() - 4.5, 9, 9);
                p.fillPath(OmbrixPlayMiniShape::path(mark), MetallicTheme::inkOnSilver());
                const QRectF band(mark.right() + 5, pill.y(), pill.right() - mark.right() - 5, pill.height());
                drawText(p, m_watchFont, MetallicTheme::inkOnSilver(), band.x(), band, QStringLiteral("Watch"),
                    band.width());
            });
    }
    // The symbol is part of the key, so each symbol has one picture for up and one for down,
    // shared by the rows, and a switch between pause and resume picks another picture.
    auto circleButton = [&](RowButton button, const QRectF& rect, const QString& symbol) {
        const KitControlState state = stateOf(button);
        paintCached(painter, rect,
            QStringLiteral("circle|") + symbol + (state.pressAmount > 0 ? QStringLiteral("|down") : QString()),
            [&](QPainter& p, const QRectF& r) { MetallicCircleIconButton::paint(p, r, symbol, false, state); });
    };
    circleButton(RowButton::pauseResume, buttons.pauseResume, TransferRowText::pauseResumeSymbol(item));
    circleButton(RowButton::reveal, buttons.reveal, TransferRowText::kRevealSymbol);
    circleButton(RowButton::inspect, buttons.inspect, TransferRowText::kInspectSymbol);

    // Line 2: progress.
    const QRectF track(content.x(), content.y() + kLine1Height + 10, content.width(), MetallicProgressTrack::height);
    // Drawn directly and not through the cache, since each progress value would need a picture of
    // its own.
    MetallicProgressTrack::paint(
        painter, track, item.progress(), item.isFinished(), TransferRowText::progressIsPaused(item));

    // Line 3: dot and status on the left, the phase's figures on the right.
    const QRectF status(content.x(), track.bottom() + 10, content.width(), kStatusRowHeight);
    const QRectF dot(status.x(), status.center().y() - 2.75, 5.5, 5.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor(TransferRowText::statusDotColor(item)));
    painter.drawEllipse(dot);

    const TransferRowText::StatusRight right = TransferRowText::statusRight(item);
    qreal rightWidth = 0;
    qreal etaWidth = 0;
    const QFont* rightFont = &m_statusFont;
    QColor rightColor = MetallicTheme::primaryText();
    switch (right.kind) {
    case TransferRowText::StatusRight::Kind::downloading:
        rightFont = &m_statusBoldFont;
        rightColor = MetallicTheme::primaryText();
        break;
    case TransferRowText::StatusRight::Kind::seeding:
        rightFont = &m_statusFont;
        rightColor = MetallicTheme::accentMint();
        break;
    case TransferRowText::StatusRight::Kind::error:
        rightFont = &m_errorFont;
        rightColor = MetallicTheme::accentError();
        break;
    case TransferRowText::StatusRight::Kind::none:
        break;
    }
    const qreal statusX = dot.right() + 5;
    const qreal statusFull = textWidth(m_statusFont, TransferRowText::statusLineText(item));
    // With 500 from statusX to the right edge and a status line of 300, the right part may take
    // 500 - 300 - 10 = 190. An error 400 wide is cut to 190, and the status line keeps its 300.
    // The right part may take 60 even when less is left; the status line is shortened then.
    if (!right.text.isEmpty()) {
        // The status line keeps its full width where it can; the right part takes what is left, so a long
        // error message is cut rather than the figures.
        rightWidth = std::min(
            textWidth(*rightFont, right.text), std::max<qreal>(status.right() - statusX - statusFull - 10, 60));
        // The eta is not counted in that division, so on a tight line its width and gap come off
        // the status line's room below.
        if (!right.eta.isEmpty())
            etaWidth = textWidth(m_statusFont, right.eta);
        drawText(painter, *rightFont, rightColor, status.right() - rightWidth, status, right.text, rightWidth);
        if (etaWidth > 0)
            drawText(painter, m_statusFont, MetallicTheme::mutedText(), status.right() - rightWidth - 10 - etaWidth,
                status, right.eta, etaWidth);
    }
    const qreal statusRoom =
        status.right() - statusX - (rightWidth > 0 ? rightWidth + 10 : 0) - (etaWidth > 0 ? etaWidth + 10 : 0);
    drawText(painter, m_statusFont, MetallicTheme::secondaryText(), statusX, status,
        TransferRowText::statusLineText(item), statusRoom);
}

void TransferRowDelegate::paintPending(QPainter& painter, const QRectF& card, const PendingMagnetItem& item) const
{
    paintCard(painter, card, 14, true);
    const QRectF content = card.adjusted(kPendingPadding, kPendingPadding, -kPendingPadding, -kPendingPadding);
    const QRectF tile(content.x(), content.center().y() - kPendingTile / 2, kPendingTile, kPendingTile);
    fillContinuousRect(painter, tile, 10, MetallicTheme::subtlePillFill());

    // The indeterminate spinner: a mint arc turning once a second; the list view repaints pending rows
    // while any is shown.
    const qreal angle = static_cast<qreal>(QDateTime::currentMSecsSinceEpoch() % 1000) * 0.36;
    // The angle is the time within the current second at 0.36 degrees a millisecond, so all
    // pending rows turn in step and a late repaint does not slow them.
    const QRectF spinner = QRectF(tile.center().x() - 8, tile.center().y() - 8, 16, 16);
    QPen track(withOpacity(MetallicTheme::accentMint(), 0.22), 2);
    painter.setPen(track);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(spinner);
    QPen arc(MetallicTheme::accentMint(), 2, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    // drawArc counts in sixteenths of a degree, counterclockwise from three o'clock; the minus
    // sign makes the start move clockwise. At 250 ms the angle is 90 and the start is -1440. The
    // arc spans 100 degrees.
    painter.drawArc(spinner, qRound(-angle * 16), 100 * 16);

    const QRectF cancel = pendingCancelRect(card);
    const qreal textX = tile.right() + 12;
    const qreal textWidthAvailable = std::max<qreal>(cancel.left() - 12 - textX, 0);
    const qreal titleHeight = lineHeight(m_pendingTitleFont);
    const qreal captionHeight = lineHeight(m_pendingCaptionFont);
    const qreal top = content.center().y() - (titleHeight + 2 + captionHeight) / 2;
    drawText(painter, m_pendingTitleFont, MetallicTheme::primaryText(), textX,
        QRectF(textX, top, textWidthAvailable, titleHeight), item.displayTitle, textWidthAvailable);
    drawText(painter, m_pendingCaptionFont, MetallicTheme::secondaryText(), textX,
        QRectF(textX, top + titleHeight + 2, textWidthAvailable, captionHeight), TransferRowText::kPendingCaption,
        textWidthAvailable);

    // The item carries no row key, so it is built again with the model's pendingKey and compared
    // with the key the view stored at the press.
    KitControlState state;
    if (m_buttonState.rowKey == TransferListModel::pendingKey(item) && m_buttonState.button == RowButton::cancel
        && m_buttonState.pressed)
        state.pressAmount = 1;
    paintCached(painter, cancel, state.pressAmount > 0 ? QStringLiteral("cancel|down") : QStringLiteral("cancel"),
        [&](QPainter& p, const QRectF& r) {
            MetallicTextButton::paint(p, r, MetallicButtonStyle::Secondary, kCancelTitle, state);
        });
}

} // namespace fernwake
