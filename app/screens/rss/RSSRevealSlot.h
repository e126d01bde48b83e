#pragma once

// The place of an inline panel in a column (the rule builder card, a rule card's keyword editor): it
// opens and closes around one content widget. While a transition runs its height follows the eased
// progress, so what lies below moves smoothly, and the content is drawn from a picture taken as it
// began, faded and, for a panel that comes from the top edge, moved down into place. With kit
// animations off, or while the slot is not on screen, it opens and closes at once.

#include "screens/rss/RSSViewModel.h"

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

namespace fernwake {

class RSSRevealSlot : public QWidget {
    Q_OBJECT
public:
    // `gap` is the space above the content inside the slot: the column's spacing before the panel, which
    // opens and closes with it.
    RSSRevealSlot(QWidget* content, int gap, RSSViewText::RSSPanelMotion motion, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // Opens or closes; `animated` false (or animations off) jumps to the end state. A change of mind
    // while a transition runs turns it around from where it is.
    void setOpen(bool open, bool animated);
    // Where it is heading (the end state once a transition ends).
    bool isOpen() const { return m_open; }
    bool isTransitionRunning() const { return m_animation.state() == QAbstractAnimation::Running; }
    double progress() const { return m_progress; }
    // How long the transition that runs (or ran last) takes from where it started, in ms.
    int transitionDuration() const { return m_animation.duration(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    // A transition ran to its end (not sent for changes made at once).
    void transitionFinished();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int contentHeight(int width) const;
    QPixmap takePicture() const;
    void placeContent();
    void applyFrame();
    void settle();

    QWidget* m_content;
    int m_gap;
    RSSViewText::RSSPanelMotion m_motion;
    bool m_open = false;
    double m_progress = 0;
    // The content's full height and picture for the transition that runs.
    int m_fullHeight = 0;
    QPixmap m_picture;
    RSSViewText::RSSRevealFrame m_frame;
    QVariantAnimation m_animation;
};

} // namespace fernwake
