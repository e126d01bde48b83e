#pragma once

// The main window's overlays on the kit's modal layer: the companion install prompt, the toast banner,
// the drop hint and the delete confirmation.

#include "state/ToastBanner.h"

#include "kit/KitEscape.h"
#include "kit/KitModalOverlay.h"
#include "model/TransferItem.h"

#include <QDialog>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QLabel;

namespace fernwake {

class KitPaintedButton;

// The card that offers the companion player when a watch request finds it missing.
class GlowreelInstallModal : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 480;

    GlowreelInstallModal(QString episodeTitle, std::function<void()> onClose, std::function<void()> openDownloadPage,
        QWidget* parent = nullptr);

    void setEpisodeTitle(const QString& episodeTitle);
    const QString& episodeTitle() const { return m_episodeTitle; }
    // The card's height at a width.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF messageRect() const;

    QString m_episodeTitle;
    std::function<void()> m_onClose;
    KitPaintedButton* m_close;
    QWidget* m_download;
    QWidget* m_notNow;
};

// The banner at the bottom centre of the window.
class ToastView : public QWidget {
    Q_OBJECT
public:
    ToastView(ToastBanner banner, std::function<void()> onDismiss, QWidget* parent = nullptr);

    void setBanner(const ToastBanner& banner);
    const ToastBanner& banner() const { return m_banner; }
    QSize sizeForWidth(int availableWidth) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ToastBanner m_banner;
    KitPaintedButton* m_dismiss;
};

// The dashed hint shown while an accepted drag hovers over the window.
class DropHintView : public QWidget {
    Q_OBJECT
public:
    explicit DropHintView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The window-modal question before a transfer's files are deleted; its buttons in their order, Escape
// cancels. The record is the one held when the dialog was built.
class DeleteConfirmationDialog : public QDialog {
    Q_OBJECT
public:
    enum class Choice { deleteFiles, keepFiles, cancel };

    DeleteConfirmationDialog(const std::optional<TransferItem>& transfer, QWidget* parent);

    const std::optional<TransferItem>& transfer() const { return m_transfer; }
    std::optional<Choice> choice() const { return m_choice; }
    QList<QPushButton*> buttons() const { return m_buttons; }

private:
    std::optional<TransferItem> m_transfer;
    std::optional<Choice> m_choice;
    QList<QPushButton*> m_buttons;
};

} // namespace fernwake
