#pragma once

// Texts and rules of the transfer row, the pending row, the row's context menu and the inspector, as
// plain functions of one record, so the delegate and the inspector only paint them.

#include "model/TransferFileItem.h"
#include "model/TransferItem.h"

#include <QString>
#include <QStringList>

namespace fernwake::TransferRowText {

inline const QString kPendingCaption = QStringLiteral("Connecting to DHT & trackers to fetch file list…");

// Uploaded over the larger of downloaded and total bytes; 0 when that larger value is below 1.
double transferRatio(const TransferItem& item);
// "<phase> · <p.p>% · <done> / <total> · Ratio <r.rr>".
QString statusLineText(const TransferItem& item);

QString iconSymbol(const TransferItem& item);

// What the title block shows: the raw name alone in raw mode, else the clean title, the alternate title
// in brackets when there is one, and the badges.
struct TitleBlock {
    bool isRaw = false;
    QString title;
    QString alternate; // "(<alternate>)" or empty
    QStringList badges;
};
TitleBlock titleBlock(const TransferItem& item, bool showRawFilenames);

bool showsWatchPill(const TransferItem& item);
QString watchPillHelp(const TransferItem& item);
// Paused and completed transfers offer resume; every other phase offers pause.
bool offersResume(const TransferItem& item);
QString pauseResumeSymbol(const TransferItem& item);
QString pauseResumeHelp(const TransferItem& item);
inline const QString kRevealSymbol = QStringLiteral("folder");
inline const QString kRevealHelp = QStringLiteral("Show in Files");
inline const QString kInspectSymbol = QStringLiteral("info.circle");
inline const QString kInspectHelp = QStringLiteral("Inspect Files & Details");

// The progress track is drawn paused only for the paused phase (a completed transfer is finished).
bool progressIsPaused(const TransferItem& item);

enum class DotColor { mint, muted, error };
DotColor statusDotColor(const TransferItem& item);

// The right-hand part of the status row, by phase.
struct StatusRight {
    enum class Kind { none, downloading, seeding, error } kind = Kind::none;
    QString eta; // "ETA <eta> ·" or empty (downloading)
    QString text; // speeds, peers and upload, or the error message
};
StatusRight statusRight(const TransferItem& item);

enum class MenuAction {
    watch,
    pauseResume,
    inspect,
    reveal,
    copyMagnet,
    divider,
    removeKeepFiles,
    deleteWithFiles,
};
struct MenuEntry {
    MenuAction action;
    QString title; // empty for dividers
    bool isDestructive = false;
};
QList<MenuEntry> contextMenuEntries(const TransferItem& item);

// The inspector.
struct MetricTile {
    QString caption;
    QString value;
    bool isLive = false;
};
QList<MetricTile> inspectorMetrics(const TransferItem& item);
QString inspectorHashLine(const TransferItem& item);
QString inspectorFolderLine(const TransferItem& item);
bool showsCopyMagnet(const TransferItem& item);
QString filesCaption(const TransferItem& item);
// The whole per cent of one file, 0 for an empty file, within 0...100.
int filePercent(const TransferFileItem& file);
QString fileDetailText(const TransferFileItem& file);
inline const QString kCopiedMagnetToast = QStringLiteral("Copied magnet link.");

} // namespace fernwake::TransferRowText
