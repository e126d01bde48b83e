#pragma once

// Paints the transfer and pending rows with the kit, and lays out their buttons so the list view can
// hit-test them with the same geometry it painted.

#include "model/PendingMagnetItem.h"
#include "model/TransferItem.h"

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace fernwake {

class TransferListModel;

enum class RowButton { none, watch, pauseResume, reveal, inspect, cancel };

// What the pointer does to one button of one row, for painting.
struct RowButtonState {
    QString rowKey;
    RowButton button = RowButton::none;
    bool pressed = false;
};

class TransferRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // The screen's padding, kept on each side of the cards (the list spans the screen's full width so the
    // pending cards' shadows are not cut).
    static constexpr qreal kSideInset = 28;
    static constexpr qreal kTransferCardHeight = 110;
    static constexpr qreal kPendingCardHeight = 62;
    static constexpr qreal kTransferSpacing = 10;
    static constexpr qreal kPendingSpacing = 9;
    // Between the last pending row and the first transfer row (the screen's stack spacing).
    static constexpr qreal kSectionSpacing = 18;

    explicit TransferRowDelegate(const TransferListModel* model, QObject* parent = nullptr);

    void setShowRawFilenames(bool showRawFilenames) { m_showRawFilenames = showRawFilenames; }
    bool showRawFilenames() const { return m_showRawFilenames; }
    void setButtonState(const RowButtonState& state) { m_buttonState = state; }
    const RowButtonState& buttonState() const { return m_buttonState; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The card inside a row's rectangle (the rest is the spacing below it and the side insets).
    QRectF cardRect(const QRect& rowRect, int row) const;
    // The button under `point` in the row, or none.
    RowButton buttonAt(const QRect& rowRect, int row, QPointF point) const;
    // Where a button of a row is drawn; empty when the row does not show it.
    QRectF buttonRect(const QRect& rowRect, int row, RowButton button) const;
    // The help text of a row's button.
    QString helpText(int row, RowButton button) const;

    void paintTransfer(QPainter& painter, const QRectF& card, const TransferItem& item) const;
    void paintPending(QPainter& painter, const QRectF& card, const PendingMagnetItem& item) const;

private:
    struct TransferButtons {
        QRectF watch, pauseResume, reveal, inspect;
    };
    TransferButtons transferButtons(const QRectF& card, const TransferItem& item) const;
    QRectF pendingCancelRect(const QRectF& card) const;
    qreal spacingBelow(int row) const;
    // The card's fill, rim and shadow, drawn once per size and pixel ratio and then blitted: every row of
    // a kind has the same card, and a gradient fill per row costs more than a whole frame may take.
    void paintCard(QPainter& painter, const QRectF& card, qreal cornerRadius, bool highlighted) const;

    const TransferListModel* m_model;
    bool m_showRawFilenames = false;
    RowButtonState m_buttonState;

    QFont m_iconFont;
    QFont m_titleFont;
    QFont m_rawTitleFont;
    QFont m_alternateFont;
    QFont m_statusFont;
    QFont m_statusBoldFont;
    QFont m_errorFont;
    QFont m_watchFont;
    QFont m_pendingTitleFont;
    QFont m_pendingCaptionFont;
    qreal m_watchPillWidth = 0;
    mutable QHash<QString, QPixmap> m_cardCache;
    // Small pieces that repeat from row to row (buttons, pills, badges, tiles), drawn once per look and
    // pixel ratio: their curved rims cost more to stroke than to copy.
    void paintCached(QPainter& painter, const QRectF& rect, const QString& key,
        const std::function<void(QPainter&, const QRectF&)>& draw) const;
    mutable QHash<QString, QPixmap> m_pieceCache;
};

} // namespace fernwake
