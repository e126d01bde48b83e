/*
 * Shows a content widget over a dimmed parent and fades it in and out. While the animation runs,
 * OverlayTransition hides the live content and paints a grabbed picture of it, then shows the
 * widget again. ModalOverlay likewise draws a frozen picture of its parent for that time. An
 * animated opening goes through freezing, running and thawing in that order; dismiss sets
 * m_dismissing, which stops opening steps still waiting, and finally schedules the overlay's
 * deletion.
 */
#include "kit/KitModalOverlay.h"

#include "kit/KitMotion.h"
#include "kit/MetallicTheme.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace fernwake {

namespace {

constexpr int kModalPadding = 28;
constexpr double kScrimOpacity = 0.62;

} // namespace

// ---- Transition --------------------------------------------------------------------------------------

OverlayTransition::OverlayTransition(QWidget* host, QWidget* content, Kind kind)
    : QObject(host)
    , m_host(host)
    , m_content(content)
    , m_kind(kind)
{
    m_animation.setEasingCurve(kitEaseOut());
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        m_host->update();
    });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        m_picture = QPixmap();
        m_content->show();
        m_host->update();
        // The callback is moved out before the call, so it may start another run, which assigns
        // m_finished, without destroying itself.
        if (auto finished = std::move(m_finished)) {
            finished();
        }
    });
}

void OverlayTransition::run(double to, int durationMs, std::function<void()> finished)
{
    m_finished = std::move(finished);
    // Without animation the end state is set at once, and the callback runs before this method
    // returns.
    if (!KitAnimations::enabled() || durationMs <= 0) {
        m_animation.stop();
        m_progress = to;
        m_picture = QPixmap();
        m_content->show();
        m_host->update();
        if (auto done = std::move(m_finished)) {
            done();
        }
        return;
    }
    // A run that interrupts another reuses its picture, since the content is already hidden and
    // the image should not jump.
    if (m_picture.isNull()) {
        m_content->ensurePolished();
        m_picture = m_content->grab();
        m_pictureGeometry = m_content->geometry();
    }
    m_content->hide();
    // Stopping halfway does not emit finished, so the callback just stored is not called too
    // early.
    m_animation.stop();
    // Starting from the current progress lets a fade reversed at 0.4 go from 0.4 to 0 without a
    // jump.
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(to);
    m_animation.setDuration(durationMs);
    m_animation.start();
}

bool OverlayTransition::paint(QPainter& painter) const
{
    if (m_picture.isNull() || !isRunning()) {
        return false;
    }
    painter.save();
    painter.setOpacity(std::clamp(m_progress, 0.0, 1.0));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(m_pictureGeometry).center();
    if (m_kind == Kind::fadeScale) {
        // Progress 0.5 gives a scale of 0.985; the two translations keep the centre of the picture
        // in place.
        const double scale = 0.97 + 0.03 * m_progress;
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
    } else {
        // From the bottom edge: the banner rises from below the window's foot.
        const double travel = m_host->height() - m_pictureGeometry.top();
        // With a host height of 600 and a top at 500 the travel is 100, so progress 0.25 draws the
        // picture 75 lower.
        painter.translate(0, (1.0 - m_progress) * travel);
    }
    painter.drawPixmap(m_pictureGeometry.topLeft(), m_picture);
    painter.restore();
    return true;
}

// ---- Modal layer -------------------------------------------------------------------------------------

ModalOverlay::ModalOverlay(QWidget* content, std::function<void()> onScrimTap, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_onScrimTap(std::move(onScrimTap))
{
    m_content->setParent(this);
    m_transition = new OverlayTransition(this, m_content, OverlayTransition::Kind::fadeScale);
    setGeometry(parent->rect());
    placeContent();
}

double ModalOverlay::scrimOpacity() const
{
    if (m_pendingStart) {
        return 0;
    }
    // A running fade at progress 0.5 gives 0.31. At rest the scrim has its full opacity, or none
    // once dismissal has begun.
    return kScrimOpacity * (m_transition->isRunning() ? m_transition->progress() : (m_dismissing ? 0.0 : 1.0));
}

void ModalOverlay::freezeWindowBeneath()
{
    if (!KitAnimations::enabled() || !parentWidget()) {
        return;
    }
    // grab also renders visible children, so the overlay hides itself to stay out of the picture;
    // updates are held back meanwhile to avoid a flicker.
    const bool wasVisible = isVisible();
    if (wasVisible) {
        setUpdatesEnabled(false);
        hide();
    }
    m_beneath = parentWidget()->grab();
    if (wasVisible) {
        show();
        setUpdatesEnabled(true);
    }
    // The frozen picture covers the whole layer, so Qt need not repaint the widgets beneath for
    // each frame.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void ModalOverlay::thawWindowBeneath()
{
    m_beneath = QPixmap();
    // This must end together with the picture, because the live parent has to show through the
    // scrim again.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    update();
}

void ModalOverlay::present()
{
    show();
    raise();
    if (!KitAnimations::enabled()) {
        m_transition->run(1.0, 0, [this] { m_content->setFocus(Qt::OtherFocusReason); });
        return;
    }
    // The pictures the fade is drawn from are taken in turns of the event loop of their own, so the
    // opening frame does not carry the whole cost at once; until then the layer shows nothing.
    m_pendingStart = true;
    m_content->hide();
    // Both timers have the overlay as context, so neither fires after it is deleted; the checks
    // inside cover a dismissal between the turns.
    QTimer::singleShot(0, this, [this] {
        if (m_dismissing) {
            return;
        }
        freezeWindowBeneath();
        QTimer::singleShot(0, this, [this] {
            if (m_dismissing) {
                return;
            }
            m_pendingStart = false;
            m_transition->run(1.0, 160, [this] {
                thawWindowBeneath();
                m_content->setFocus(Qt::OtherFocusReason);
            });
        });
    });
}

void ModalOverlay::dismiss()
{
    if (m_dismissing) {
        return;
    }
    // Set before anything else, so repeated calls return early and scrim taps and Escape are no
    // longer handled.
    m_dismissing = true;
    if (m_pendingStart) {
        // Closed before its fade began: nothing to fade out.
        thawWindowBeneath();
        hide();
        // Deferred deletion lets a mouse or key handler that led here return while the overlay
        // still exists.
        deleteLater();
        return;
    }
    freezeWindowBeneath();
    // This callback replaces that of an opening fade still running, so the closing content does
    // not take the focus.
    m_transition->run(0.0, 160, [this] {
        thawWindowBeneath();
        hide();
        deleteLater();
    });
}

void ModalOverlay::placeContent()
{
    const QRect area = rect().adjusted(kModalPadding, kModalPadding, -kModalPadding, -kModalPadding);
    QSize size = m_content->sizeHint();
    if (m_content->hasHeightForWidth()) {
        // The width is capped first because the height depends on it: narrower wrapped content
        // grows taller.
        const int w = std::min(size.width(), area.width());
        size = QSize(w, m_content->heightForWidth(w));
    }
    // In an 800 by 600 layer the area is 744 by 544, so content hinted at 900 by 200 ends up 744
    // by 200.
    size = size.boundedTo(area.size());
    m_content->setGeometry(
        QRect(QPoint(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2), size));
}

void ModalOverlay::resizeEvent(QResizeEvent*)
{
    placeContent();
}

void ModalOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_beneath.isNull() && !m_pendingStart) {
        p.drawPixmap(0, 0, m_beneath);
    }
    // The scrim lies over the frozen window and under the content's picture, so the order of these
    // calls matters.
    p.fillRect(rect(), withOpacity(QColor(Qt::black), scrimOpacity()));
    m_transition->paint(p);
}

void ModalOverlay::mousePressEvent(QMouseEvent*)
{
    // The card takes its own clicks; whatever reaches the layer is a tap on the scrim.
    if (!m_dismissing && m_onScrimTap) {
        m_onScrimTap();
    }
}

void ModalOverlay::setOnEscape(std::function<void()> onEscape, KitEscape::Rank rank)
{
    m_onEscape = std::move(onEscape);
    // Registering again replaces the earlier entry of this overlay. The lambda reads m_onEscape at
    // each press, and since that handler returns nothing, a press handed to it counts as taken.
    KitEscape::addLayer(this, rank, [this] {
        // A layer on its way out leaves the key to the one beneath.
        if (m_dismissing || !m_onEscape)
            return false;
        m_onEscape();
        return true;
    });
}

} // namespace fernwake
