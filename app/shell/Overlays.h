#pragma once

// The main window's overlays: the modal layer (dimming scrim with a centred card that fades in with a
// scale from 0.97), the companion install prompt, the toast banner, the drop hint and the delete
// confirmation. Transitions are drawn from a grabbed picture of the content while they run.

#include "state/ToastBanner.h"

#include "kit/KitEscape.h"
#include "model/TransferItem.h"

#include <QDialog>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QLabel;

namespace fernwake {

class PaintedButton;

// Fades and scales or moves a grabbed picture of a widget while a transition runs.
class OverlayTransition : public QObject {
    Q_OBJECT
public:
    enum class Kind { fadeScale, moveFromBottom };
    OverlayTransition(QWidget* host, QWidget* content, Kind kind);

    // progress 0 (gone) to 1 (in place).
    void run(double to, int durationMs, std::function<void()> finished = {});
    bool isRunning() const { return m_animation.state() == QAbstractAnimation::Running; }
    double progress() const { return m_progress; }
    // Paints the picture at the present progress; returns false when nothing runs.
    bool paint(QPainter& painter) const;

private:
    QWidget* m_host;
    QWidget* m_content;
    Kind m_kind;
    QPixmap m_picture;
    QRect m_pictureGeometry;
    double m_progress = 0;
    QVariantAnimation m_animation;
    std::function<void()> m_finished;
};

// A dimming scrim over its parent with one card centred on it, padded 28. A tap on the scrim calls
// onScrimTap; Escape calls onEscape when set.
class ModalOverlay : public QWidget {
    Q_OBJECT
public:
    ModalOverlay(QWidget* content, std::function<void()> onScrimTap, QWidget* parent);

    // Escape anywhere in the window closes the layer while it is the topmost one that answers Escape
    // (the install prompt above the inspector or the feed preview, those above the add bar).
    void setOnEscape(std::function<void()> onEscape, KitEscape::Rank rank = KitEscape::Rank::panel);
    QWidget* content() const { return m_content; }
    // Animates in (ease-out 0.16 s).
    void present();
    // Animates out, then deletes itself.
    void dismiss();
    bool isDismissing() const { return m_dismissing; }
    double scrimOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void placeContent();
    void freezeWindowBeneath();
    void thawWindowBeneath();

    QWidget* m_content;
    // While a transition runs, a picture of the window beneath: the layer then paints it itself and
    // the widgets under it are not drawn again at every frame.
    QPixmap m_beneath;
    std::function<void()> m_onScrimTap;
    std::function<void()> m_onEscape;
    OverlayTransition* m_transition;
    bool m_dismissing = false;
    bool m_pendingStart = false;
};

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
    PaintedButton* m_close;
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
    PaintedButton* m_dismiss;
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
