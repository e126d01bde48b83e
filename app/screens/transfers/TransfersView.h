#pragma once

// The transfers screen: header with the engine status and five controls, the inline add bar, the engine
// error banner, the telemetry and filter strip, then the list of pending links and transfers (or the
// onboarding card, or the no-match card). It shows what the transfers controller and the engine loop
// publish and turns each control into one of their calls or property writes; its only state of its own
// is which pop-over is open.

#include "screens/transfers/TransferRowDelegate.h"

#include <QWidget>

#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QPropertyAnimation;

namespace fernwake {

class AppState;
class EngineLoop;
class ShellState;
class TransfersController;
class BatteryQuickPopoverView;
class KitCapsuleMenuButton;
class MetallicGlassPillButton;
class TelemetryReadoutCard;
class InlineAddTorrentBar;
class KitText;
class MetallicCard;
class MetallicCircleIconButton;
class MetallicFilterChip;
class MetallicPageHeader;
class MetallicPrimaryIconButton;
class MetallicSearchField;
class TransferListModel;
class TransferListView;
class VPNLockQuickPopoverView;

class TransfersView : public QWidget {
    Q_OBJECT

public:
    explicit TransfersView(AppState& appState, QWidget* parent = nullptr);
    ~TransfersView() override;

    bool showVPNPopover() const { return m_vpnPopover != nullptr; }
    bool showBatteryPopover() const { return m_batteryPopover != nullptr; }
    void setShowVPNPopover(bool show);
    void setShowBatteryPopover(bool show);

    // The parts, for tests and the screenshots.
    TransferListModel* listModel() const { return m_model; }
    TransferListView* listView() const { return m_list; }
    MetallicPageHeader* header() const { return m_header; }
    MetallicGlassPillButton* vpnPill() const { return m_vpnPill; }
    MetallicGlassPillButton* batteryPill() const { return m_batteryPill; }
    TelemetryReadoutCard* telemetryCard() const { return m_telemetry; }
    MetallicPrimaryIconButton* addButton() const { return m_addButton; }
    InlineAddTorrentBar* addBar() const { return m_addBar; }
    QWidget* errorBanner() const { return m_banner; }
    QWidget* onboardingCard() const { return m_onboarding; }
    QWidget* noMatchCard() const { return m_noMatch; }
    MetallicSearchField* searchField() const { return m_search; }
    KitCapsuleMenuButton* sortMenuButton() const { return m_sortButton; }
    KitCapsuleMenuButton* overflowMenuButton() const { return m_overflowButton; }
    QList<MetallicFilterChip*> filterChips() const { return m_chips; }
    MetallicCircleIconButton* clearCompletedButton() const { return m_clearCompleted; }
    MetallicCircleIconButton* titleModeButton() const { return m_titleMode; }
    VPNLockQuickPopoverView* vpnPopover() const { return m_vpnPopover; }
    BatteryQuickPopoverView* batteryPopover() const { return m_batteryPopover; }
    QList<QWidget*> demoDownloadButtons() const { return m_demoButtons; }

    // Builds the context menu of a transfer row, as a right click opens it.
    void fillContextMenu(QMenu& menu, const QString& rowKey);

private:
    QWidget* buildHeaderActions();
    QWidget* buildBanner();
    QWidget* buildStrip();
    QWidget* buildOnboarding();
    QWidget* buildNoMatch();

    void refreshList();
    void refreshHeader();
    void refreshStrip();
    void refreshAddBar();
    // The add bar slides open from its top edge and closes the same way, in 0.16 s ease-in-out.
    void animateAddBar(bool show);
    void refreshBanner();
    void refreshOnboarding();
    void onRowButton(const QString& rowKey, RowButton button);
    void onContextMenu(const QString& rowKey, const QPoint& globalPosition);
    const TransferItem* transferOfKey(const QString& rowKey) const;

    TransfersController& m_transfers;
    EngineLoop& m_engineLoop;
    ShellState& m_shell;
    TransferListModel* m_model;
    TransferListView* m_list;
    MetallicPageHeader* m_header = nullptr;
    MetallicGlassPillButton* m_vpnPill = nullptr;
    MetallicGlassPillButton* m_batteryPill = nullptr;
    MetallicCircleIconButton* m_folderButton = nullptr;
    MetallicPrimaryIconButton* m_addButton = nullptr;
    InlineAddTorrentBar* m_addBar = nullptr;
    QWidget* m_banner = nullptr;
    KitText* m_bannerText = nullptr;
    MetallicSearchField* m_search = nullptr;
    TelemetryReadoutCard* m_telemetry = nullptr;
    KitCapsuleMenuButton* m_sortButton = nullptr;
    KitCapsuleMenuButton* m_overflowButton = nullptr;
    QList<MetallicFilterChip*> m_chips;
    MetallicCircleIconButton* m_clearCompleted = nullptr;
    MetallicCircleIconButton* m_titleMode = nullptr;
    QWidget* m_onboarding = nullptr;
    KitText* m_folderLine = nullptr;
    KitText* m_freeSpace = nullptr;
    QList<QWidget*> m_demoButtons;
    QWidget* m_noMatch = nullptr;
    QWidget* m_cardsArea = nullptr;
    VPNLockQuickPopoverView* m_vpnPopover = nullptr;
    BatteryQuickPopoverView* m_batteryPopover = nullptr;
    QPropertyAnimation* m_addBarAnimation = nullptr;
    std::optional<bool> m_addBarTarget;
};

} // namespace fernwake
