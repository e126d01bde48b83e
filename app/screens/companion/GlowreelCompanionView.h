#pragma once

// The companion player section's screen: whether Glowreel is installed, with Open or Get Free, three
// fixed feature cards, and every transfer that can be played in it with a Watch button. It only reads
// the controller and calls it; the hand-off itself and its messages are the controller's.

#include "screens/companion/CompanionRules.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace fernwake {

class AppState;
class PlatformCalls;
class ShellState;
class TransfersController;
class KitLabel;
class MetallicCard;
class MetallicPageHeader;
class MetallicTextButton;
class MetallicSymbolTextButton;

// One playable transfer: the mint dot, the clean title over "<percent>% · <count> episode(s)", and
// Watch, which hands the transfer to the controller with no file so it picks the one to play.
class CompanionTransferRow : public QWidget {
    Q_OBJECT
public:
    CompanionTransferRow(TransfersController& transfers, const TransferItem& transfer, QWidget* parent = nullptr);

    void setTransfer(const TransferItem& transfer);
    const TransferItem& transfer() const { return m_transfer; }
    QString titleText() const;
    QString detailText() const;
    MetallicTextButton* watchButton() const;

private:
    TransfersController& m_transfers;
    TransferItem m_transfer;
    KitLabel* m_title;
    KitLabel* m_detail;
    MetallicSymbolTextButton* m_watch;
};

class GlowreelCompanionView : public QWidget {
    Q_OBJECT
public:
    // The player is started and pages are opened through the controller's desktop calls.
    explicit GlowreelCompanionView(AppState& state, QWidget* parent = nullptr);
    ~GlowreelCompanionView() override;

    // The parts, for tests and the screenshots.
    MetallicPageHeader* header() const { return m_header; }
    MetallicSymbolTextButton* headerButton() const { return m_headerButton; }
    QString headingText() const;
    // The empty card, shown while nothing is playable.
    QWidget* emptyCard() const { return m_emptyCard; }
    MetallicTextButton* transfersButton() const { return m_transfersButton; }
    // The rows in the order shown.
    QList<CompanionTransferRow*> rows() const;
    const QList<QWidget*>& featureCards() const { return m_featureCards; }

private:
    void refreshHeader();
    // Applies the controller's list as a change by id: rows that stay keep their widgets.
    void refreshTransfers();
    void headerAction();

    TransfersController& m_transfers;
    ShellState& m_shell;
    PlatformCalls& m_platform;
    MetallicPageHeader* m_header = nullptr;
    MetallicSymbolTextButton* m_headerButton = nullptr;
    CompanionHeaderAction m_action;
    QList<QWidget*> m_featureCards;
    KitLabel* m_heading = nullptr;
    QWidget* m_emptyCard = nullptr;
    MetallicTextButton* m_transfersButton = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<CompanionTransferRow*> m_rows;
};

} // namespace fernwake
