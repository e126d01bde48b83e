#pragma once

// Every rule and derived text of the companion player screen, free of widgets so they are tested
// without a window.

#include "model/TransferItem.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace fernwake {

// The header's one button: "Open" launches the located player, "Get Free" opens its download page.
struct CompanionHeaderAction {
    enum class Kind { openPlayer, getFree };
    Kind kind = Kind::getFree;
    QString label;
    QString symbol;
    QString helpText;

    bool operator==(const CompanionHeaderAction& other) const = default;
};

CompanionHeaderAction companionHeaderAction(const std::optional<QUrl>& installedGlowreelURL, const QUrl& downloadURL);
// "Linked" while the player is installed (shown live), "Free" otherwise.
QString companionHeaderStatus(const std::optional<QUrl>& installedGlowreelURL);
bool companionHeaderStatusIsLive(const std::optional<QUrl>& installedGlowreelURL);

// The transfers that can be played in the player, in the controller's order (not the transfers
// screen's filtered and sorted list).
QList<TransferItem> streamableTransfers(const QList<TransferItem>& transfers);

// "PLAYABLE TRANSFERS (<n>)".
QString playableTransfersHeading(qsizetype count);
// The whole percent of the transfer's progress, cut off towards zero, so 99.9% reads 99.
int companionProgressPercent(const TransferItem& transfer);
// "<percent>% · <count> episode(s)", counting every playable file, excluded ones too.
QString companionRowDetail(const TransferItem& transfer);

struct CompanionFeature {
    QString icon;
    QString title;
    QString detail;
};
// The three fixed feature cards, in order.
const QList<CompanionFeature>& companionFeatures();

} // namespace fernwake
