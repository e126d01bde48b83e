#pragma once

// The list of pending and transfer rows: a plain list view over TransferListModel painted by
// TransferRowDelegate, which hit-tests the rows' buttons, shows their help texts as tooltips, and asks for
// the row's context menu. The scroll position, hover and an open menu survive model updates because the
// model never resets while rows stay.

#include "screens/transfers/TransferRowDelegate.h"

#include <QBrush>
#include <QListView>
#include <QPixmap>
#include <QTimer>

namespace fernwake {

class TransferListModel;

class TransferListView : public QListView {
    Q_OBJECT

public:
    explicit TransferListView(TransferListModel* model, QWidget* parent = nullptr);

    TransferListModel* listModel() const { return m_model; }
    TransferRowDelegate* rowDelegate() const { return m_delegate; }
    // Where a row's button is, in viewport coordinates (tests click there); empty when not shown.
    QRect buttonRectInViewport(int row, RowButton button) const;

signals:
    void buttonClicked(const QString& rowKey, fernwake::RowButton button);
    void contextMenuRequested(const QString& rowKey, const QPoint& globalPosition);

protected:
    bool viewportEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Hit {
        int row = -1;
        RowButton button = RowButton::none;
    };
    Hit hitAt(QPoint viewportPoint) const;
    void setButtonState(const RowButtonState& state);
    void repaintRowOfKey(const QString& key);
    void updateSpinnerTimer();
    void repaintPendingRows();
    // The window's canvas under the rows, painted by the list itself so the viewport is opaque and a
    // scroll moves the pixels already drawn instead of repainting every row.
    QBrush canvasBrush() const;
    // The canvas as an opaque strip one row band tall, tiled down the list: copying it costs far less
    // than filling a gradient over the whole viewport at every frame.
    const QPixmap& canvasStrip();

    TransferListModel* m_model;
    TransferRowDelegate* m_delegate;
    RowButtonState m_pressed;
    QTimer m_spinnerTimer;
    QPixmap m_canvasStrip;
    QString m_canvasStripKey;
};

} // namespace fernwake
