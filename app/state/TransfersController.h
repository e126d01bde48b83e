#pragma once

// The transfer list and everything that adds to it or acts on it: the engine's listing with its filter,
// search and sort, the pending rows of links on their way, the add bar, the inspector and the delete
// confirmation, the adds of links and files, the transfer actions, and the hand-off to the companion
// player. It reaches the engine only through EngineWork, and fills itself from the engine loop's
// snapshots as its TransferListing.

#include "state/AppClock.h"
#include "state/EngineWork.h"
#include "state/PlatformCalls.h"
#include "state/ShellState.h"
#include "state/UserDefaultsStore.h"

#include "model/PendingMagnetItem.h"
#include "model/TransferFileItem.h"
#include "model/TransferFilter.h"
#include "model/TransferItem.h"
#include "model/TransferSortOrder.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace fernwake {

class TransfersController : public QObject, public TransferListing {
    Q_OBJECT

public:
    static constexpr qint64 kHandoffSettleMs = 200;
    static constexpr const char* kSortOrderKey = "fernwake.sortOrder.v1";
    static constexpr const char* kShowRawFilenamesKey = "fernwake.showRawFilenames.v1";

    TransfersController(EngineWork& engine, ShellState& shell, std::shared_ptr<PlatformCalls> platform,
        std::shared_ptr<UserDefaultsStore> defaults, std::shared_ptr<AppClock> clock, CancellationToken teardown,
        QObject* parent = nullptr);
    ~TransfersController() override;

    // The stored sort order and file name display, and where the companion player is; read once at start.
    void restore(const QString& defaultDownloadFolder);
    // Cancels every pending add and the player hand-off's settling waits.
    void cancelTasks();

    // --- Published values ---------------------------------------------------------------------------

    const QList<TransferItem>& transfers() const { return m_transfers; }
    const QList<PendingMagnetItem>& pendingMagnets() const { return m_pendingMagnets; }
    TransferFilter transferFilter() const { return m_transferFilter; }
    void setTransferFilter(TransferFilter filter);
    TransferSortOrder sortOrder() const { return m_sortOrder; }
    // Announced and stored at every call.
    void setSortOrder(TransferSortOrder order);
    const QString& searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    bool showRawFilenames() const { return m_showRawFilenames; }
    void toggleFilenameDisplayMode();
    bool showInlineAddBar() const { return m_showInlineAddBar; }
    void setShowInlineAddBar(bool show);
    const QString& addLinkInput() const { return m_addLinkInput; }
    void setAddLinkInput(const QString& text);
    const QString& addCustomDestinationFolder() const { return m_addCustomDestinationFolder; }
    void setAddCustomDestinationFolder(const QString& folder);
    const std::optional<QString>& addLinkError() const { return m_addLinkError; }
    void setAddLinkError(const std::optional<QString>& error);
    const std::optional<QString>& inspectedTransferID() const { return m_inspectedTransferID; }
    void setInspectedTransferID(const std::optional<QString>& id);
    const std::optional<TransferItem>& pendingDeleteTransfer() const { return m_pendingDeleteTransfer; }
    void setPendingDeleteTransfer(const std::optional<TransferItem>& transfer);
    const std::optional<QString>& glowreelPromoEpisodeTitle() const { return m_glowreelPromoEpisodeTitle; }
    void setGlowreelPromoEpisodeTitle(const std::optional<QString>& title);
    const std::optional<QUrl>& installedGlowreelURL() const { return m_installedGlowreelURL; }

    // --- Derived values, computed at every read -----------------------------------------------------

    // transfers through transferFilter, then the trimmed lower-cased searchQuery, stably sorted by sortOrder.
    QList<TransferItem> filteredTransfers() const;
    // The first transfer whose id is inspectedTransferID.
    std::optional<TransferItem> inspectedTransfer() const;
    // Connecting or downloading transfers plus pending links.
    int activeDownloadCount() const;
    int completedCount() const;

    // --- Adding links and files ---------------------------------------------------------------------

    // Adds one link with a pending row: the given text, else the add bar's text.
    void submitInlineMagnetOrURL(
        std::optional<QString> text = std::nullopt, std::optional<QString> customFolder = std::nullopt);
    void cancelPendingMagnet(const QUuid& id);
    void pasteMagnetFromClipboard();
    void openTorrentFilePanel();
    // Adds the files and links one after another, without pending rows.
    void handleDroppedOrOpenedURLs(const QList<QUrl>& urls);
    // The same, awaitable: ends once every add was tried and the list read again.
    QCoro::Task<void> addDroppedOrOpenedURLs(QList<QUrl> urls);
    void chooseInlineDestinationFolder();
    void openDefaultDownloadsFolder();
    // Whether the pending row's add is still under way.
    bool isPendingAddRunning(const QUuid& id) const { return m_pendingMagnetTasks.contains(id); }

    // --- Transfer actions ---------------------------------------------------------------------------

    void togglePauseResume(const TransferItem& transfer);
    void pauseAllTransfers();
    void resumeAllTransfers();
    void clearCompletedTransfers();
    void removeTransfer(const TransferItem& transfer, bool deleteFiles);
    void toggleFileInclusion(const TransferItem& transfer, qint64 fileIndex);
    void revealInFinder(
        const TransferItem& transfer, const std::optional<TransferFileItem>& specificFile = std::nullopt);

    // --- Companion player ---------------------------------------------------------------------------

    void watchInGlowreel(const TransferItem& transfer, const std::optional<TransferFileItem>& file = std::nullopt);
    void sendFeedToGlowreelWatchlist(const QString& name, const QString& feedURL, const QString& filterKeywords);
    void openDirectMediaInGlowreel(const QString& urlString, const QString& title);

    // --- TransferListing ----------------------------------------------------------------------------

    const QList<TransferItem>& listedTransfers() const override { return m_transfers; }
    bool hasPendingRows() const override { return !m_pendingMagnets.isEmpty(); }
    bool isInspecting() const override { return m_inspectedTransferID.has_value(); }
    void refreshCompanionLocation() override;
    void publishTransfers(const QList<TransferItem>& transfers) override;
    void dropInspectedUnlessListed(const QList<TransferItem>& transfers) override;
    void applySavedDownloadFolder(const QString& folder) override { setAddCustomDestinationFolder(folder); }

    // --- For tests ----------------------------------------------------------------------------------

    int pendingMagnetTaskCount() const { return static_cast<int>(m_pendingMagnetTasks.size()); }
    // Link adds with a pending row whose task has not ended yet, cancelled ones included.
    int runningPendingAddCount() const { return *m_runningPendingAdds; }

signals:
    void transfersChanged();
    void pendingMagnetsChanged();
    void transferFilterChanged();
    void sortOrderChanged();
    void searchQueryChanged();
    void showRawFilenamesChanged();
    void showInlineAddBarChanged();
    void addLinkInputChanged();
    void addCustomDestinationFolderChanged();
    void addLinkErrorChanged();
    void inspectedTransferIDChanged();
    void pendingDeleteTransferChanged();
    void glowreelPromoEpisodeTitleChanged();
    void installedGlowreelURLChanged();
    // A pending row is gone: its add ended or was cancelled.
    void pendingAddEnded(QUuid id);

private:
    QCoro::Task<void> runPendingAdd(
        CancellationToken token, PendingMagnetItem item, QString text, QString folder, QString title);
    void removePendingMagnet(const QUuid& id);
    QCoro::Task<void> runTogglePauseResume(TransferItem transfer);
    QCoro::Task<void> runBulkPauseResume(bool pause);
    QCoro::Task<void> runClearCompleted(QList<TransferItem> finished);
    QCoro::Task<void> runRemoveTransfer(TransferItem transfer, bool deleteFiles);
    QCoro::Task<void> runFileSelection(TransferItem transfer, QList<qint64> indices);
    QCoro::Task<void> runWatchInGlowreel(TransferItem transfer, std::optional<TransferFileItem> file);
    // Hands one file or stream to the player; the toast says "<doing>“title” in Glowreel." or why not.
    QCoro::Task<void> openInGlowreel(QUrl url, QUrl application, QString doing, QString title);

    EngineWork& m_engine;
    ShellState& m_shell;
    std::shared_ptr<PlatformCalls> m_platform;
    std::shared_ptr<UserDefaultsStore> m_defaults;
    std::shared_ptr<AppClock> m_clock;
    CancellationToken m_teardown;

    QList<TransferItem> m_transfers;
    QList<PendingMagnetItem> m_pendingMagnets;
    TransferFilter m_transferFilter = TransferFilter::all;
    TransferSortOrder m_sortOrder = TransferSortOrder::recent;
    QString m_searchQuery;
    bool m_showRawFilenames = false;
    bool m_showInlineAddBar = false;
    QString m_addLinkInput;
    QString m_addCustomDestinationFolder;
    std::optional<QString> m_addLinkError;
    std::optional<QString> m_inspectedTransferID;
    std::optional<TransferItem> m_pendingDeleteTransfer;
    std::optional<QString> m_glowreelPromoEpisodeTitle;
    std::optional<QUrl> m_installedGlowreelURL;

    QHash<QUuid, CancellationToken> m_pendingMagnetTasks;
    std::shared_ptr<int> m_runningPendingAdds = std::make_shared<int>(0);
    // Ends the player hand-off's settling waits, which would otherwise outlive the controller.
    CancellationToken m_handoffSettle;
};

} // namespace fernwake
