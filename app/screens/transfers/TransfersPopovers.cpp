/*
 * Builds the header's two pop-overs on a shared popup frame that places itself under an anchor,
 * paints its own background and emits closed() from its hide event. Each view creates its widgets
 * in the constructor and leaves them blank or provisional until refresh() reads the engine's state
 * and overwrites them. Engine signals call that same refresh(), so an open pop-over follows
 * changes made elsewhere. User input travels the other way, as a call on EngineLoop, and the
 * widgets then show what the engine publishes. Both views hold the engine by reference, so it has
 * to outlive them.
 */
#include "screens/transfers/TransfersPopovers.h"

#include "screens/transfers/PopoverText.h"

#include "state/AppState.h"
#include "state/EngineLoop.h"

#include "kit/KitFigureTile.h"
#include "kit/KitMetrics.h"
#include "kit/KitPainting.h"
#include "kit/KitPopUpPicker.h"
#include "kit/KitRoundedBox.h"
#include "kit/KitSwitch.h"
#include "kit/KitSymbolButton.h"
#include "kit/KitText.h"
#include "kit/MetallicGlassGlarePill.h"
#include "kit/MetallicTextButton.h"
#include "kit/MetallicTheme.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace fernwake {

QuickPopover::QuickPopover(QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    // Closing only hides the frame; whoever created it deletes it, as TransfersView does in its
    // closed() handler.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedWidth(kWidth);
    setFocusPolicy(Qt::StrongFocus);
    // Child widgets inherit this palette, so standard Qt parts inside the pop-over turn dark too.
    // Starting from a copy leaves the roles not listed here as they were.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(24, 26, 28));
    dark.setColor(QPalette::WindowText, MetallicTheme::primaryText());
    dark.setColor(QPalette::Base, QColor(34, 36, 39));
    dark.setColor(QPalette::Text, MetallicTheme::primaryText());
    dark.setColor(QPalette::Button, QColor(44, 47, 51));
    dark.setColor(QPalette::ButtonText, MetallicTheme::primaryText());
    setPalette(dark);
}

// Sizes the frame first, because the layout decides its height, then centres it under the anchor
// with a gap of 6. For a pill 120 wide the offset is 60 - 150 = -90, so the 300-wide frame sticks
// out 90 on both sides.
void QuickPopover::showBelow(QWidget* anchor)
{
    adjustSize();
    QPoint position = anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, anchor->height() + 6));
    if (QScreen* screen = anchor->screen()) {
        const QRect available = screen->availableGeometry();
        // Keeps 4 clear at the left and right screen edges. With an available area from 0 to 1919,
        // x ends up between 4 and 1919 - 300 - 4 = 1615. The inner max matters on a very narrow
        // area: std::clamp requires that the upper bound is not below the lower one.
        position.setX(std::clamp(
            position.x(), available.left() + 4, std::max(available.left() + 4, available.right() - width() - 4)));
    }
    move(position);
    show();
    setFocus();
}

void QuickPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect());
    painter.fillRect(shape, MetallicTheme::canvasGradient().brush(shape));
    strokeRimInside(painter, shape, 0, MetallicTheme::chromeStroke().brush(shape), 0.8);
}

// Escape is consumed here, and close() leads on to hideEvent() and so to closed(). Other keys go
// to the base class.
void QuickPopover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

// A click outside, Escape and a close() from the owner all end in a hide, so emitting here covers
// them with one signal. Listeners run while the frame is still inside its own event and must not
// delete it directly.
void QuickPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    emit closed();
}

namespace {

// The returned row has no parent yet; the caller's addLayout() adopts it together with its
// widgets. The stretch pushes the pill to the trailing edge.
QHBoxLayout* titleRow(const QString& title, const QString& symbol, QWidget* pill)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(KitSpacing::small);
    row->addWidget(new KitSymbolView(symbol, 13.5, FontWeight::Semibold, MetallicTheme::primaryText()));
    row->addWidget(new KitText(title, 13.5, FontWeight::Semibold, FontDesign::Rounded, MetallicTheme::primaryText()));
    row->addStretch(1);
    row->addWidget(pill);
    return row;
}

} // namespace

// Only picks the engine loop out of the app state; the other constructor does the work, so the
// view can also be built from an engine alone.
VPNLockQuickPopoverView::VPNLockQuickPopoverView(AppState& appState, QWidget* parent)
    : VPNLockQuickPopoverView(appState.engineLoop(), parent)
{ }

VPNLockQuickPopoverView::VPNLockQuickPopoverView(EngineLoop& engineLoop, QWidget* parent)
    : QuickPopover(parent)
    , m_engineLoop(engineLoop)
    , m_pill(new MetallicGlassGlarePill(QString(), std::nullopt, true, false, false))
    , m_tunnel(new KitFigureTile(10, 0.05, true))
    , m_leak(new KitFigureTile(10, 0.05, true))
    , m_picker(new PopUpPicker([this](int index) {
        // Binds the entry's tag, not its visible text. refresh() fills texts and tags in the same
        // order, so one index finds both.
        m_engineLoop.bindVPNInterface(m_picker->tag(index));
        // The picker shows what the controller publishes, not what was clicked.
        refresh();
    }))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(KitSpacing::roomy);
    layout->addLayout(titleRow(VPNPopoverText::kTitle, QStringLiteral("lock.shield"), m_pill));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(KitSpacing::compact);
    tiles->addWidget(m_tunnel, 1);
    tiles->addWidget(m_leak, 1);
    layout->addLayout(tiles);
    auto* controls = new QHBoxLayout;
    // refresh() looks this row up by name to add the lock button, so the two strings have to stay
    // equal.
    controls->setObjectName(QStringLiteral("controls"));
    controls->setSpacing(KitSpacing::compact);
    // The kit's painted picker, as the settings screen has it (not a stock combo box).
    m_picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_picker->setLabelFont(kitFont(11.5, FontWeight::Regular, FontDesign::Default));
    m_picker->setAccessibleName(QStringLiteral("Tunnel interface"));
    controls->addWidget(m_picker, 1);
    layout->addLayout(controls);

    // The three signals cover what refresh() reads: the lock status, the bound interface in the
    // config, and the list of interfaces. With this view as receiver, Qt drops the connections
    // when it is destroyed.
    connect(&m_engineLoop, &EngineLoop::vpnLockStatusChanged, this, &VPNLockQuickPopoverView::refresh);
    connect(&m_engineLoop, &EngineLoop::configChanged, this, &VPNLockQuickPopoverView::refresh);
    connect(&m_engineLoop, &EngineLoop::availableInterfacesChanged, this, &VPNLockQuickPopoverView::refresh);
    // Has to come after the controls row has joined the layout, or the lookup by name in refresh()
    // would not find it.
    refresh();
}

// Rewrites the whole view from the engine's current state and remembers little between calls, so
// it can run several times for one change, for instance after a pick and again on the signals that
// follow.
void VPNLockQuickPopoverView::refresh()
{
    const VPNTunnelLockStatus& status = m_engineLoop.vpnLockStatus();
    const QString& bound = m_engineLoop.config().bindNetworkInterface;
    const VPNPopoverText::StatusPill pill = VPNPopoverText::statusPill(status);
    m_pill->setText(pill.text);
    m_pill->setSecondaryGreen(pill.isSecondaryGreen);
    m_pill->setWarning(pill.isWarning);
    // The pill has a fixed size, so it must be measured again after its text changes.
    m_pill->setFixedSize(m_pill->sizeHint());
    m_tunnel->setContent(QStringLiteral("TUNNEL"), VPNPopoverText::tunnelTileValue(bound), false);
    m_leak->setContent(QStringLiteral("WI-FI LEAK"), VPNPopoverText::leakTileValue(status),
        VPNPopoverText::leakTileHighlighted(status));

    const QList<VPNPopoverText::PickerEntry> entries =
        VPNPopoverText::pickerEntries(bound, m_engineLoop.availableInterfaces());
    {
        QStringList texts;
        QStringList tags;
        // Index 0 stays selected when no tag equals the bound interface. With tags en0, utun3,
        // utun4 and utun4 bound, the result is 2; with an interface missing from the list it is 0.
        int selected = 0;
        for (int i = 0; i < entries.size(); ++i) {
            texts.append(entries[i].text);
            tags.append(entries[i].tag);
            if (entries[i].tag == bound)
                selected = i;
        }
        m_picker->setEntries(texts, selected, tags);
    }

    const VPNPopoverText::LockButton button = VPNPopoverText::lockButton(status);
    const int kind = static_cast<int>(button.kind);
    // The button is replaced only when its kind or title changes; other refreshes keep the same
    // widget. For kind none the pointer stays null, which is what lockButton() reports.
    if (kind != m_lockKind || (m_lockButton && m_lockButton->text() != button.title)) {
        delete m_lockButton;
        m_lockButton = nullptr;
        m_lockKind = kind;
        m_lockArgument = button.argument;
        if (button.kind != VPNPopoverText::LockButton::Kind::none) {
            const MetallicButtonStyle style = button.kind == VPNPopoverText::LockButton::Kind::lock
                ? MetallicButtonStyle::Primary
                : MetallicButtonStyle::Secondary;
            m_lockButton =
                new MetallicTextButton(style, button.title, [this] { m_engineLoop.bindVPNInterface(m_lockArgument); });
            m_lockButton->setText(button.title);
            if (auto* controls = findChild<QHBoxLayout*>(QStringLiteral("controls")))
                controls->addWidget(m_lockButton);
        }
    }
    // The content may have changed while the pop-over is open. The width is fixed, so only the
    // height follows.
    adjustSize();
}

// A meter: a faint capsule track with a second capsule over the leading part. The fraction is used
// unclamped, so callers must pass 0 to 1. At 0.07 on a bar 246 wide the fill is about 17 wide.
class BatteryQuickPopoverView::Bar : public QWidget {
public:
    Bar(double fraction, bool isOwn, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_fraction(fraction)
        , m_isOwn(isOwn)
    {
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setFraction(double fraction)
    {
        m_fraction = fraction;
        update();
    }
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Centres the 5.5-high track in the 6-high widget, leaving 0.25 above and below.
        const QRectF track(0, (height() - 5.5) / 2, width(), 5.5);
        painter.fillPath(continuousCapsule(track), withOpacity(QColor(Qt::white), 0.09));
        const QRectF fill(track.x(), track.y(), track.width() * m_fraction, track.height());
        if (m_isOwn)
            painter.fillPath(continuousCapsule(fill), MetallicTheme::activeProgressGradient().brush(fill));
        else
            painter.fillPath(continuousCapsule(fill), withOpacity(QColor(Qt::white), 0.24));
    }

private:
    double m_fraction;
    bool m_isOwn;
};

BatteryQuickPopoverView::BatteryQuickPopoverView(AppState& appState, QWidget* parent)
    : BatteryQuickPopoverView(appState.engineLoop(), parent)
{ }

// The 0.07 given to the own bar is provisional; the refresh() at the end replaces it before the
// pop-over is shown.
BatteryQuickPopoverView::BatteryQuickPopoverView(EngineLoop& engineLoop, QWidget* parent)
    : QuickPopover(parent)
    , m_engineLoop(engineLoop)
    , m_pill(new MetallicGlassGlarePill(QString(), std::nullopt, true, true, false))
    , m_figure(new KitText(QString(), 11.5, FontWeight::Semibold, FontDesign::Monospaced, MetallicTheme::accentMint()))
    , m_ownBar(new Bar(0.07, true))
    , m_engine(new KitText(QString(), 11, FontWeight::Regular, FontDesign::Monospaced, MetallicTheme::secondaryText()))
    , m_switch(new KitSwitch(BatteryPopoverText::kSwitchTitle, SwitchLook::compact()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(KitSpacing::roomy);
    layout->addLayout(titleRow(BatteryPopoverText::kTitle, QStringLiteral("leaf"), m_pill));

    auto* box = new KitRoundedBox(RoundedBoxLook::rimmed(KitRadius::box, withOpacity(QColor(Qt::white), 0.05)));
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(11, 11, 11, 11);
    boxLayout->setSpacing(KitSpacing::compact);
    auto* ownLine = new QHBoxLayout;
    ownLine->addWidget(new KitText(
        QStringLiteral("Fernwake"), 11.5, FontWeight::Medium, FontDesign::Default, MetallicTheme::primaryText()));
    ownLine->addStretch(1);
    ownLine->addWidget(m_figure);
    boxLayout->addLayout(ownLine);
    boxLayout->addWidget(m_ownBar);
    auto* referenceLine = new QHBoxLayout;
    referenceLine->addWidget(new KitText(
        BatteryPopoverText::kReferenceLabel, 11, FontWeight::Regular, FontDesign::Default, MetallicTheme::mutedText()));
    referenceLine->addStretch(1);
    referenceLine->addWidget(new KitText(BatteryPopoverText::kReferenceFigure, 11, FontWeight::Regular,
        FontDesign::Monospaced, MetallicTheme::mutedText()));
    boxLayout->addLayout(referenceLine);
    // Needs no member, because its fraction is a constant that refresh() does not touch.
    boxLayout->addWidget(new Bar(BatteryPopoverText::kReferenceFraction, false));
    layout->addWidget(box);

    auto* engineRow = new QHBoxLayout;
    engineRow->addWidget(m_engine);
    engineRow->addStretch(1);
    engineRow->addWidget(m_switch);
    layout->addLayout(engineRow);

    // clicked() reports user clicks and not setChecked(), so refresh() can set the switch without
    // writing back to the engine. The refresh() after the call puts the switch back to the
    // configured value if the engine kept the old one.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool checked) {
        m_engineLoop.setIdleBatterySleep(checked);
        refresh();
    });
    connect(&m_engineLoop, &EngineLoop::memoryTelemetryChanged, this, &BatteryQuickPopoverView::refresh);
    connect(&m_engineLoop, &EngineLoop::isEngineSleepingChanged, this, &BatteryQuickPopoverView::refresh);
    connect(&m_engineLoop, &EngineLoop::configChanged, this, &BatteryQuickPopoverView::refresh);
    refresh();
}

void BatteryQuickPopoverView::refresh()
{
    const RuntimeMemoryTelemetry& telemetry = m_engineLoop.memoryTelemetry();
    m_pill->setText(telemetry.powerModeLabel());
    m_pill->setFixedSize(m_pill->sizeHint());
    m_figure->setText(BatteryPopoverText::totalText(telemetry));
    m_ownBar->setFraction(BatteryPopoverText::ownBarFraction(telemetry));
    m_engine->setText(BatteryPopoverText::engineLine(m_engineLoop.isEngineSleeping()));
    // Silences the switch until the end of the function, so that writing the published value is
    // not announced as a toggle.
    const QSignalBlocker blocker(m_switch);
    m_switch->setChecked(m_engineLoop.config().sleepEngineWhenIdle);
}

} // namespace fernwake
