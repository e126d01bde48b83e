/*
 * Turns pointer input over painted rows into button clicks and context menu requests, and paints
 * the background the rows lie on. The buttons are not widgets: the view takes a row's rectangle,
 * asks the delegate which button lies under the point, and hands the pressed state back to the
 * delegate, which draws it. A press is remembered by row key, not row number, so it still names
 * the same row after the model has moved rows. A timer repaints the pending rows while the list
 * starts with one.
 */
#include "screens/transfers/TransferListView.h"

#include "screens/transfers/TransferListModel.h"

#include "kit/KitScrollIndicator.h"
#include "kit/MetallicTheme.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace fernwake {

TransferListView::TransferListView(TransferListModel* model, QWidget* parent)
    : QListView(parent)
    , m_model(model)
    , m_delegate(new TransferRowDelegate(model, this))
{
    setModel(model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Pending and transfer cards differ in height, and the gap below a pending row depends on its
    // neighbour, so one size cannot stand for all rows.
    setUniformItemSizes(false);
    setLayoutMode(QListView::SinglePass);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // Promises Qt that paintEvent covers each repainted pixel, so nothing is cleared beneath it;
    // the canvas strip keeps that promise.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    KitScrollIndicator::install(this);
    verticalScrollBar()->setSingleStep(24);

    // 25 repaints a second for the turning arc, whose angle comes from the clock and not from the
    // count of ticks.
    m_spinnerTimer.setInterval(40);
    connect(&m_spinnerTimer, &QTimer::timeout, this, &TransferListView::repaintPendingRows);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TransferListView::updateSpinnerTimer);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TransferListView::updateSpinnerTimer);
    // A pressed button whose row left the list is forgotten.
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!m_pressed.rowKey.isEmpty() && m_model->rowOfKey(m_pressed.rowKey) < 0)
            setButtonState({});
    });
    updateSpinnerTimer();
}

QRect TransferListView::buttonRectInViewport(int row, RowButton button) const
{
    const QRect rowRect = visualRect(m_model->index(row));
    return m_delegate->buttonRect(rowRect, row, button).toAlignedRect();
}

TransferListView::Hit TransferListView::hitAt(QPoint viewportPoint) const
{
    const QModelIndex index = indexAt(viewportPoint);
    if (!index.isValid())
        return {};
    const QRect rowRect = visualRect(index);
    return {index.row(), m_delegate->buttonAt(rowRect, index.row(), viewportPoint)};
}

void TransferListView::setButtonState(const RowButtonState& state)
{
    // The state may leave one row and enter another, so both are repainted; an empty key is
    // skipped.
    const RowButtonState previous = m_delegate->buttonState();
    m_delegate->setButtonState(state);
    repaintRowOfKey(previous.rowKey);
    repaintRowOfKey(state.rowKey);
}

void TransferListView::repaintRowOfKey(const QString& key)
{
    if (key.isEmpty())
        return;
    const int row = m_model->rowOfKey(key);
    if (row >= 0)
        viewport()->update(visualRect(m_model->index(row)));
}

void TransferListView::updateSpinnerTimer()
{
    // The model puts pending rows first, so row 0 alone tells whether there are any.
    const bool hasPending = m_model->rowCount() > 0 && m_model->kindAt(0) == TransferListModel::RowKind::pending;
    if (hasPending && !m_spinnerTimer.isActive())
        m_spinnerTimer.start();
    else if (!hasPending)
        m_spinnerTimer.stop();
}

void TransferListView::repaintPendingRows()
{
    for (int row = 0; row < m_model->rowCount() && m_model->kindAt(row) == TransferListModel::RowKind::pending; ++row)
        viewport()->update(visualRect(m_model->index(row)));
}

QBrush TransferListView::canvasBrush() const
{
    // The canvas gradient runs across the whole window; under the list it is taken along the list's top
    // edge and held constant down the list. A background that does not change vertically stays right when
    // scrolled pixels move up or down, and the canvas changes too little over the list's height to see.
    const ThemeGradient& canvas = MetallicTheme::canvasGradient();
    const QWidget* window = viewport()->window();
    const QRectF windowRect(window->rect());
    const QPointF origin = viewport()->mapTo(window, QPoint(0, 0));
    const QLinearGradient diagonal = canvas.over(windowRect);
    const QPointF start = diagonal.start();
    const QPointF end = diagonal.finalStop();
    const QPointF axis = end - start;
    const qreal length2 = QPointF::dotProduct(axis, axis);
    const QGradientStops stops = canvas.stops();
    auto colorAt = [&](QPointF point) {
        // Projects the point onto the gradient's axis: t is 0 at its start and 1 at its end. With
        // an axis from (0, 0) to (100, 100), the point (50, 0) gives 5000 / 20000 = 0.25. A
        // zero-length axis gives 0.
        qreal t = length2 > 0 ? QPointF::dotProduct(point - start, axis) / length2 : 0;
        t = std::clamp<qreal>(t, 0, 1);
        // Finds the first stop at or beyond t and mixes it with the one before. Two stops at the
        // same place have no span, so the earlier colour is taken rather than dividing by zero.
        for (int i = 1; i < stops.size(); ++i) {
            if (t <= stops[i].first) {
                const qreal span = stops[i].first - stops[i - 1].first;
                const qreal f = span > 0 ? (t - stops[i - 1].first) / span : 0;
                const QColor a = stops[i - 1].second;
                const QColor b = stops[i].second;
                return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * f,
                    a.greenF() + (b.greenF() - a.greenF()) * f, a.blueF() + (b.blueF() - a.blueF()) * f);
            }
        }
        return stops.isEmpty() ? QColor(Qt::black) : stops.last().second;
    };
    const qreal width = std::max(1, viewport()->width());
    QLinearGradient across(0, 0, width, 0);
    // Nine samples, both edges included, rebuild this slice of the window's gradient as a
    // horizontal one; between them Qt interpolates.
    constexpr int kSamples = 8;
    for (int i = 0; i <= kSamples; ++i) {
        const qreal x = width * i / kSamples;
        across.setColorAt(static_cast<qreal>(i) / kSamples, colorAt(origin + QPointF(x, 0)));
    }
    return QBrush(across);
}

const QPixmap& TransferListView::canvasStrip()
{
    const qreal ratio = viewport()->devicePixelRatioF();
    const QWidget* window = viewport()->window();
    const QPoint origin = viewport()->mapTo(window, QPoint(0, 0));
    const QString key = QStringLiteral("%1/%2/%3/%4x%5")
                            .arg(viewport()->width())
                            .arg(ratio)
                            .arg(origin.x())
                            .arg(window->width())
                            .arg(window->height());
    // The strip is drawn again when the list's width, its left offset, the pixel ratio or the
    // window's size differs from the last time.
    if (key != m_canvasStripKey) {
        m_canvasStripKey = key;
        // Format_RGB32 has no alpha, so the strip is opaque. The image is sized in device pixels,
        // while painting stays in logical units because of the ratio set next.
        QImage strip(QSize(qCeil(std::max(1, viewport()->width()) * ratio), qCeil(64 * ratio)), QImage::Format_RGB32);
        strip.setDevicePixelRatio(ratio);
        QPainter painter(&strip);
        painter.fillRect(QRectF(0, 0, std::max(1, viewport()->width()), 64), canvasBrush());
        painter.end();
        m_canvasStrip = QPixmap::fromImage(strip);
    }
    return m_canvasStrip;
}

void TransferListView::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class opens its own on the same
        // viewport; two painters cannot be active on one widget at a time.
        QPainter painter(viewport());
        const QRect area = event->rect();
        // Tiled from the top of the viewport, so every band lines up whatever part is repainted.
        painter.drawTiledPixmap(area, canvasStrip(), QPoint(area.x(), area.y() % 64));
    }
    QListView::paintEvent(event);
}

bool TransferListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit hit = hitAt(help->pos());
        const QString text = hit.row >= 0 ? m_delegate->helpText(hit.row, hit.button) : QString();
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // The tooltip is tied to the button's rectangle, so Qt hides it when the pointer
            // leaves the button.
            QToolTip::showText(help->globalPos(), text, viewport(),
                m_delegate->buttonRect(visualRect(m_model->index(hit.row)), hit.row, hit.button).toAlignedRect());
        }
        return true;
    }
    return QListView::viewportEvent(event);
}

void TransferListView::mouseMoveEvent(QMouseEvent* event)
{
    const Hit hit = hitAt(event->position().toPoint());
    viewport()->setCursor(hit.button == RowButton::none ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (!m_pressed.rowKey.isEmpty()) {
        // A press shows while the pointer stays on its button.
        const bool onPressed =
            hit.row >= 0 && m_model->keyAt(hit.row) == m_pressed.rowKey && hit.button == m_pressed.button;
        // m_pressed keeps its flag set for the whole gesture; the copy sent to the delegate
        // follows the pointer, so moving off the button and back shows it up, then down again.
        RowButtonState state = m_pressed;
        state.pressed = onPressed;
        setButtonState(state);
    }
    event->accept();
}

void TransferListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const Hit hit = hitAt(event->position().toPoint());
    if (hit.button != RowButton::none) {
        m_pressed = {m_model->keyAt(hit.row), hit.button, true};
        setButtonState(m_pressed);
    }
    event->accept();
}

void TransferListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_pressed.rowKey.isEmpty()) {
        event->accept();
        return;
    }
    // The press is cleared before the click is emitted, since a slot may change the rows. A click
    // needs the release on the same button of the same row key; letting go elsewhere cancels it.
    const RowButtonState pressed = m_pressed;
    m_pressed = {};
    setButtonState({});
    const Hit hit = hitAt(event->position().toPoint());
    if (hit.row >= 0 && m_model->keyAt(hit.row) == pressed.rowKey && hit.button == pressed.button)
        emit buttonClicked(pressed.rowKey, pressed.button);
    event->accept();
}

void TransferListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click on a button is a second press, not an activation of the row.
    mousePressEvent(event);
}

void TransferListView::leaveEvent(QEvent* event)
{
    viewport()->unsetCursor();
    QListView::leaveEvent(event);
}

void TransferListView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(viewport()->mapFrom(this, event->pos()));
    // Pending rows have no menu. The row rectangle also holds the side insets and the gap below
    // the card, so the card test further down keeps a click there from opening one.
    if (!index.isValid() || !m_model->transferAt(index.row()))
        return;
    const QRectF card = m_delegate->cardRect(visualRect(index), index.row());
    if (!card.contains(viewport()->mapFrom(this, event->pos())))
        return;
    emit contextMenuRequested(m_model->keyAt(index.row()), event->globalPos());
}

} // namespace fernwake
