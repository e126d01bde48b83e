/*
 * Paints rounded cards with a gradient fill and a rim, and gives highlighted ones a shadow that
 * reaches beyond the card. A card either reserves margins and paints the shadow itself, or hands
 * it to an ancestor, since a widget cannot paint outside its own rectangle. In the second case
 * updateShadowHost picks the ancestor and registers the card with that host's CardShadowPainter,
 * which draws the shadow after the host's own painting. Changes of highlight, room, place, size,
 * parent or visibility must pass through updateShadowHost, which keeps the registration and the
 * area to repaint current.
 */
#include "kit/MetallicCard.h"

#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QtMath>

namespace fernwake {

namespace {

// Draws the fill and rim without the shadow, so the result stays within the rectangle and can be
// cached.
void drawCard(QPainter& painter, const QRectF& rect, qreal cornerRadius, bool highlighted)
{
    fillContinuousRect(painter, rect, cornerRadius, MetallicTheme::surfaceGradient().brush(rect));
    if (highlighted)
        strokeRimInside(painter, rect, cornerRadius, MetallicTheme::liquidSilverGradient().brush(rect),
            MetallicCardLook::highlightedRimWidth);
    else
        strokeRimInside(
            painter, rect, cornerRadius, MetallicTheme::chromeStroke().brush(rect), MetallicCardLook::plainRimWidth);
}

} // namespace

// Paints, after a host's own painting, the shadows of the highlighted cards below it that keep no room
// for them: the host is painted before its children, so each card then covers its shadow's inner part.
class CardShadowPainter : public QObject {
public:
    // The host is the parent, so the painter goes away with it and m_host stays valid for the
    // painter's life.
    explicit CardShadowPainter(QWidget* host)
        : QObject(host)
        , m_host(host)
    {
        host->installEventFilter(this);
    }

    // Finds the host's painter or creates it, which keeps one per host; a second would draw its
    // own shadows over the first's. The class has no Q_OBJECT, hence dynamic_cast rather than
    // qobject_cast.
    static CardShadowPainter* of(QWidget* host)
    {
        for (QObject* child : host->children()) {
            if (auto* painter = dynamic_cast<CardShadowPainter*>(child))
                return painter;
        }
        return new CardShadowPainter(host);
    }

    void add(MetallicCard* card)
    {
        // A card listed twice would get its shadow painted twice, and so too dark.
        if (!m_cards.contains(card))
            m_cards.append(card);
    }
    void remove(MetallicCard* card) { m_cards.removeAll(card); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // While m_painting is set, a paint event that comes back here goes straight to the host
        // instead of starting another round.
        if (watched != m_host || event->type() != QEvent::Paint || m_painting)
            return false;
        // A QPointer turns null when its card is destroyed, so dead cards drop out here. With none
        // left the host paints as usual.
        m_cards.removeAll(nullptr);
        if (m_cards.isEmpty())
            return false;
        // The host's own painting first, then the shadows over it.
        m_painting = true;
        // event is protected in QWidget but public in QObject, so the cast allows the call, and
        // virtual dispatch still reaches the host's own handler. A direct call also does not run
        // the event filters again.
        static_cast<QObject*>(m_host)->event(event);
        m_painting = false;
        // Opened only after the host's painting has returned, because a widget takes one active
        // painter at a time.
        QPainter painter(m_host);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const QPointer<MetallicCard>& card : std::as_const(m_cards)) {
            if (!card || !card->isVisible() || !card->highlighted() || card->shadowHost() != m_host)
                continue;
            const QRectF shape = QRectF(card->cardRect()).translated(card->mapTo(m_host, QPoint(0, 0)));
            paintShadow(painter, shape, card->cornerRadius(), MetallicCardLook::shadowRadius,
                QPointF(0, MetallicCardLook::shadowOffsetY),
                withOpacity(QColor(Qt::black), MetallicCardLook::shadowOpacity));
        }
        // The host has already painted. Passing the event on would paint it again over the
        // shadows.
        return true;
    }

private:
    QWidget* m_host;
    QList<QPointer<MetallicCard>> m_cards;
    bool m_painting = false;
};

void MetallicCardLook::paint(QPainter& painter, const QRectF& rect, qreal cornerRadius, bool highlighted)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow is always part of the look; a plain card's is clear with radius 0, so nothing shows.
    if (highlighted)
        paintShadow(painter, rect, cornerRadius, shadowRadius, QPointF(0, shadowOffsetY),
            withOpacity(QColor(Qt::black), shadowOpacity));
    // The key holds both values that drawCard depends on besides the rectangle.
    // MetallicCard::paintEvent builds the same key for the same drawing, so the two must change
    // together.
    paintCached(painter, rect, QStringLiteral("card|%1|%2").arg(cornerRadius).arg(highlighted),
        [&](QPainter& p, const QRectF& r) { drawCard(p, r, cornerRadius, highlighted); });
    painter.restore();
}

QMargins MetallicCardLook::shadowMargins(bool highlighted)
{
    if (!highlighted)
        return {};
    const int side = qCeil(shadowRadius);
    // The shadow is shifted down, so it needs less room above and more below. With a radius of 10
    // and an offset of 4 the margins are 10 at the sides, 6 above and 14 below; an offset beyond
    // the radius leaves 0 above.
    return QMargins(side, qMax(0, qCeil(shadowRadius - shadowOffsetY)), side, qCeil(shadowRadius + shadowOffsetY));
}

MetallicCard::MetallicCard(qreal cornerRadius, bool highlighted, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
    , m_highlighted(highlighted)
{
    setAttribute(Qt::WA_TranslucentBackground);
    updateMargins();
}

void MetallicCard::setCornerRadius(qreal cornerRadius)
{
    if (cornerRadius == m_cornerRadius)
        return;
    m_cornerRadius = cornerRadius;
    update();
}

void MetallicCard::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    // The flag is set first because both calls below read it.
    m_highlighted = highlighted;
    updateMargins();
    updateShadowHost();
    update();
}

void MetallicCard::setReservesShadowRoom(bool reserves)
{
    m_reservesShadowRoom = reserves;
    updateMargins();
    // Reserving room takes the shadow away from the host, and giving the room up hands it back.
    updateShadowHost();
    update();
}

QRectF MetallicCard::cardRect() const
{
    // A plain card has zero margins, so its card fills the whole widget either way.
    const QMargins room = m_reservesShadowRoom ? MetallicCardLook::shadowMargins(m_highlighted) : QMargins();
    return QRectF(rect()).marginsRemoved(QMarginsF(room));
}

void MetallicCard::updateMargins()
{
    // The shadow's room sits outside the content, so a highlighted card and a plain one of the same
    // content have the same card size.
    setContentsMargins(m_reservesShadowRoom ? MetallicCardLook::shadowMargins(m_highlighted) : QMargins());
}

void MetallicCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_reservesShadowRoom || !m_highlighted) {
        MetallicCardLook::paint(painter, cardRect(), m_cornerRadius, m_highlighted);
        return;
    }
    // The shadow is the host's to paint; here only the card itself.
    painter.setRenderHint(QPainter::Antialiasing);
    paintCached(painter, cardRect(), QStringLiteral("card|%1|%2").arg(m_cornerRadius).arg(m_highlighted),
        [this](QPainter& p, const QRectF& r) { drawCard(p, r, m_cornerRadius, m_highlighted); });
}

bool MetallicCard::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
        // Each of these events can change where the shadow falls, which ancestor has room for it,
        // or whether it shows.
        updateShadowHost();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void MetallicCard::updateShadowHost()
{
    // The old place of the shadow is painted again without it.
    if (m_shadowHost && !m_shadowInHost.isNull())
        m_shadowHost->update(m_shadowInHost);
    QWidget* host = nullptr;
    // With no highlight, with reserved room or while hidden the host stays null, which unregisters
    // the card below.
    if (m_highlighted && !m_reservesShadowRoom && isVisible()) {
        const QRect shadow = rect().marginsAdded(MetallicCardLook::shadowMargins(true));
        // The nearest ancestor the whole shadow fits in; the window when none does.
        for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            host = ancestor;
            // Using those example margins, a card 100 by 50 has a shadow from -10 to 110 across.
            // Placed at x 4 in its parent, the shadow starts at -6 and is cut off, so the search
            // moves up; at x 12 it starts at 2 and fits on that side.
            if (ancestor->isWindow() || ancestor->rect().contains(shadow.translated(mapTo(ancestor, QPoint(0, 0)))))
                break;
        }
    }
    // The card leaves the old host's list before joining the new one, so one host at a time draws
    // its shadow.
    if (host != m_shadowHost) {
        if (m_shadowHost)
            CardShadowPainter::of(m_shadowHost)->remove(this);
        m_shadowHost = host;
        if (host)
            CardShadowPainter::of(host)->add(this);
    }
    // Remembered in the host's coordinates, so the next call can clear this place even after the
    // card has moved.
    m_shadowInHost = QRect();
    if (m_shadowHost) {
        m_shadowInHost =
            rect().marginsAdded(MetallicCardLook::shadowMargins(true)).translated(mapTo(m_shadowHost, QPoint(0, 0)));
        m_shadowHost->update(m_shadowInHost);
    }
}

MetallicCard* metallicCard(QWidget* content, qreal cornerRadius, bool highlighted, QWidget* parent)
{
    auto* card = new MetallicCard(cornerRadius, highlighted, parent);
    auto* layout = new QVBoxLayout(card);
    // These are the layout's own margins. The card's contents margins still apply around them and
    // keep the shadow's room.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // addWidget makes the card the content's parent. A null content gives an empty card whose
    // layout is ready for use.
    if (content)
        card->layout()->addWidget(content);
    return card;
}

} // namespace fernwake
