// The transfer list: its published values, the adds of links and files (the add bar, the clipboard, the
// open panel, drops and opened files), the transfer actions, and the hand-off to the companion player.

#include "state/TransfersController.h"

#include "state/AppStateInternal.h"
#include "state/TransferListFilter.h"

#include "engine/GlowreelBridge.h"
#include "model/MagnetURI.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace fernwake {

using appstate::assign;
using appstate::failureOf;
using appstate::quoted;

TransfersController::TransfersController(EngineWork& engine, ShellState& shell, std::shared_ptr<PlatformCalls> platform,
    std::shared_ptr<UserDefaultsStore> defaults, std::shared_ptr<AppClock> clock, CancellationToken teardown,
    QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_shell(shell)
    , m_platform(std::move(platform))
    , m_defaults(std::move(defaults))
    , m_clock(std::move(clock))
    , m_teardown(std::move(teardown))
{ }

TransfersController::~TransfersController()
{
    // Coroutines may still be suspended at this point. Each run method therefore tests its
    // Liveness after a wait before it touches the controller again.
    cancelTasks();
}

void TransfersController::restore(const QString& defaultDownloadFolder)
{
    // Members are set directly here, without signals. The add bar's folder starts as a copy of the
    // default and can then be changed on its own.
    m_addCustomDestinationFolder = defaultDownloadFolder;
    if (const auto text = m_defaults->string(QString::fromLatin1(kSortOrderKey))) {
        // Stored text that names no known order leaves the member's default in place.
        if (const auto order = TransferSortOrder::fromRawValue(*text))
            m_sortOrder = *order;
    }
    m_showRawFilenames = m_defaults->boolValue(QString::fromLatin1(kShowRawFilenamesKey));
    m_installedGlowreelURL = m_platform->locateGlowreelApp();
}

void TransfersController::cancelTasks()
{
    // The const view keeps the loop from detaching the implicitly shared container. Cancelling
    // does not remove the rows from m_pendingMagnets; a coroutine that still finds the controller
    // alive removes its own.
    for (const CancellationToken& token : std::as_const(m_pendingMagnetTasks))
        token.cancel();
    m_pendingMagnetTasks.clear();
    // Both settle waits in runWatchInGlowreel sleep on this one token, so a hand-off waiting there
    // is woken here.
    m_handoffSettle.cancel();
}

// --- Published values ----------------------------------------------------------------------------------

void TransfersController::setTransferFilter(TransferFilter filter)
{
    assign(this, m_transferFilter, filter, &TransfersController::transferFilterChanged);
}

void TransfersController::setSortOrder(TransferSortOrder order)
{
    // Announced and stored at each call, even with the same order. The member changes first, so a
    // slot that reads sortOrder sees the new value.
    m_sortOrder = order;
    emit sortOrderChanged();
    m_defaults->setString(QString::fromLatin1(kSortOrderKey), order.rawValue());
}

void TransfersController::setSearchQuery(const QString& query)
{
    assign(this, m_searchQuery, query, &TransfersController::searchQueryChanged);
}

void TransfersController::toggleFilenameDisplayMode()
{
    m_showRawFilenames = !m_showRawFilenames;
    emit showRawFilenamesChanged();
    m_defaults->setBool(QString::fromLatin1(kShowRawFilenamesKey), m_showRawFilenames);
}

void TransfersController::setShowInlineAddBar(bool show)
{
    assign(this, m_showInlineAddBar, show, &TransfersController::showInlineAddBarChanged);
}

void TransfersController::setAddLinkInput(const QString& text)
{
    assign(this, m_addLinkInput, text, &TransfersController::addLinkInputChanged);
}

void TransfersController::setAddCustomDestinationFolder(const QString& folder)
{
    assign(this, m_addCustomDestinationFolder, folder, &TransfersController::addCustomDestinationFolderChanged);
}

void TransfersController::setAddLinkError(const std::optional<QString>& error)
{
    assign(this, m_addLinkError, error, &TransfersController::addLinkErrorChanged);
}

void TransfersController::setInspectedTransferID(const std::optional<QString>& id)
{
    assign(this, m_inspectedTransferID, id, &TransfersController::inspectedTransferIDChanged);
}

void TransfersController::setPendingDeleteTransfer(const std::optional<TransferItem>& transfer)
{
    assign(this, m_pendingDeleteTransfer, transfer, &TransfersController::pendingDeleteTransferChanged);
}

void TransfersController::setGlowreelPromoEpisodeTitle(const std::optional<QString>& title)
{
    assign(this, m_glowreelPromoEpisodeTitle, title, &TransfersController::glowreelPromoEpisodeTitleChanged);
}

// --- Derived values ------------------------------------------------------------------------------------

QList<TransferItem> TransfersController::filteredTransfers() const
{
    return TransferListFilter::apply(m_transfers, m_transferFilter, m_searchQuery, m_sortOrder);
}

std::optional<TransferItem> TransfersController::inspectedTransfer() const
{
    // The inspector keeps an id, not a transfer, and the id is looked up at each read. The copy
    // returned thus carries the values of the latest listing, or is nullopt once the id is no
    // longer listed.
    if (!m_inspectedTransferID)
        return std::nullopt;
    for (const TransferItem& transfer : m_transfers) {
        if (transfer.id() == *m_inspectedTransferID)
            return transfer;
    }
    return std::nullopt;
}

int TransfersController::activeDownloadCount() const
{
    // Pending adds count as downloads although the engine does not list them yet: 2 pending rows
    // and 3 transfers in a downloading phase give 5.
    int count = static_cast<int>(m_pendingMagnets.size());
    for (const TransferItem& transfer : m_transfers) {
        if (transfer.phase.isActivelyDownloading())
            ++count;
    }
    return count;
}

int TransfersController::completedCount() const
{
    return static_cast<int>(
        std::count_if(m_transfers.begin(), m_transfers.end(), [](const TransferItem& t) { return t.isFinished(); }));
}

// --- The engine loop's listing -------------------------------------------------------------------------

void TransfersController::refreshCompanionLocation()
{
    assign(this, m_installedGlowreelURL, m_platform->locateGlowreelApp(),
        &TransfersController::installedGlowreelURLChanged);
}

void TransfersController::publishTransfers(const QList<TransferItem>& transfers)
{
    assign(this, m_transfers, transfers, &TransfersController::transfersChanged);
}

void TransfersController::dropInspectedUnlessListed(const QList<TransferItem>& transfers)
{
    if (!m_inspectedTransferID)
        return;
    // Tests the list passed in, not m_transfers, so the answer does not depend on whether that
    // list has been published yet.
    const bool listed = std::any_of(
        transfers.begin(), transfers.end(), [this](const TransferItem& t) { return t.id() == *m_inspectedTransferID; });
    if (!listed)
        assign(this, m_inspectedTransferID, std::optional<QString>(), &TransfersController::inspectedTransferIDChanged);
}

// --- Adding --------------------------------------------------------------------------------------------

namespace {

const QString kBadMagnetMessage = QStringLiteral("Invalid magnet link: missing valid urn:btih hash.");

// Names the row for an add the engine has not described yet. A magnet gives its display name, or
// else the first ten characters of its hash: one starting 0123456789abcdef becomes "Magnet
// 0123456789…". Other text gives the last part of the link's path, then the host, then a fixed
// word.
QString pendingTitle(const QString& text, const std::optional<MagnetURI>& magnet)
{
    if (magnet) {
        if (magnet->displayName() && !magnet->displayName()->isEmpty())
            return *magnet->displayName();
        return QStringLiteral("Magnet ") + magnet->infoHash().left(10) + QStringLiteral("\u2026");
    }
    // Strict parsing affects the title alone. Text that fails it gets the generic name, and the
    // add still goes ahead with the text as typed.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return QStringLiteral("Torrent Transfer");
    QString path = url.path(QUrl::FullyDecoded);
    // A closing slash would make the last section empty: "/files/show.torrent/" must give
    // "show.torrent". The size test leaves a lone "/" standing, whose last section is empty and so
    // falls through to the host.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString last = path.section(QLatin1Char('/'), -1);
    if (!last.isEmpty())
        return last;
    if (!url.host().isEmpty())
        return url.host();
    return QStringLiteral("Torrent");
}

} // namespace

// A missing text means the add bar submits its own input. That one fact decides where a bad magnet
// is reported (under the bar or as a toast), which folder is the fallback, and whether the bar is
// emptied and closed afterwards.
void TransfersController::submitInlineMagnetOrURL(std::optional<QString> text, std::optional<QString> customFolder)
{
    const bool fromBar = !text.has_value();
    const QString trimmed = (fromBar ? m_addLinkInput : *text).trimmed();
    if (trimmed.isEmpty())
        return;
    // Cleared before the checks, so an error from an earlier attempt does not stay beside a
    // submission that passes.
    setAddLinkError(std::nullopt);

    std::optional<MagnetURI> magnet;
    // Magnets are checked here because a bad one can be reported at once. Other text goes to the
    // daemon unchecked, and a refusal comes back later as a toast from runPendingAdd. The early
    // return comes before the bar is emptied, so a mistyped magnet stays there to be corrected.
    if (trimmed.toLower().startsWith(QLatin1String("magnet:"))) {
        magnet = MagnetURI::parse(trimmed);
        if (!magnet) {
            if (fromBar)
                setAddLinkError(kBadMagnetMessage);
            else
                m_shell.showToast(kBadMagnetMessage, true);
            return;
        }
    }
    const QString title = pendingTitle(trimmed, magnet);
    // A folder given by the caller wins, even an empty one, since only its presence is tested.
    // Next comes the bar's folder for a bar submission, and the configured default for anything
    // else.
    const QString folder = customFolder ? *customFolder
        : fromBar                       ? m_addCustomDestinationFolder
                                        : m_engine.config().defaultDownloadFolder;
    if (fromBar) {
        setAddLinkInput(QString());
        setShowInlineAddBar(false);
    }
    m_shell.setSelectedSection(AppSection::transfers);

    // The id ties together the row, its token in m_pendingMagnetTasks and the pendingAddEnded
    // signal. The newest row goes first.
    const PendingMagnetItem item{QUuid::createUuid(), title, trimmed, QDateTime::currentDateTimeUtc()};
    m_pendingMagnets.prepend(item);
    emit pendingMagnetsChanged();
    m_engine.wakeEngine();

    // Stored before the task starts: a task that ends at once then removes its own entry.
    const CancellationToken token;
    m_pendingMagnetTasks.insert(item.id, token);
    runPendingAdd(token, item, trimmed, folder, title);
}

// A QCoro task starts when called and runs on after the returned task is dropped, as it is in
// submitInlineMagnetOrURL. The parameters are taken by value because the caller's locals are gone
// while this is suspended; the other run methods here do the same.
QCoro::Task<void> TransfersController::runPendingAdd(
    CancellationToken token, PendingMagnetItem item, QString text, QString folder, QString title)
{
    const appstate::Liveness self(this, m_teardown);
    // Held by the coroutine frame, so the count drops on whichever path the coroutine ends.
    const InFlightCount running(m_runningPendingAdds);
    // Started, not run here: the pending row is on screen before anything can end it.
    co_await nextEventLoopTurn();
    if (!self || token.isCancelled()) {
        if (self)
            self->removePendingMagnet(item.id);
        co_return;
    }
    // Cancelling the row withdraws the add itself: the .torrent download stops and an engine that is
    // still being started never receives it.
    const AddCancellation withdrawal;
    // Nothing suspends between the cancel check above and this connection, so a cancel on this
    // thread cannot fall between them. The lambda holds its own copy of the withdrawal, and the
    // notifier as context ends the connection with itself.
    QObject::connect(
        token.notifier(), &detail::ClockWaker::woken, token.notifier(), [withdrawal] { withdrawal.cancel(); });
    // A failure arrives as a message rather than an exception; an empty result means the add was
    // accepted.
    const std::optional<QString> failure = co_await failureOf(self->m_engine.daemon().addMagnetOrRemoteTorrent(
        text, self->m_engine.config(), folder, std::nullopt, withdrawal));
    if (!self)
        co_return;
    // An accepted add refreshes the listing before its toast. The token is tested again after that
    // wait because the row can be cancelled meanwhile. A cancelled add says nothing, whether it
    // had succeeded or failed.
    if (!failure && !token.isCancelled()) {
        co_await self->m_engine.refreshEngineSnapshot();
        if (!self)
            co_return;
        if (!token.isCancelled())
            self->m_shell.showToast(QStringLiteral("Downloading ") + quoted(title) + QStringLiteral("."));
    } else if (failure && !token.isCancelled()) {
        self->m_shell.showToast(*failure, true);
    }
    // Comes after the refresh, so the new listing can arrive before the placeholder row leaves the
    // screen.
    self->removePendingMagnet(item.id);
}

void TransfersController::removePendingMagnet(const QUuid& id)
{
    // Safe to call again for a row already gone: the size comparison then holds back
    // pendingMagnetsChanged. pendingAddEnded is emitted regardless, so a cancelled row can
    // announce its end twice, at the cancel and when its coroutine finishes.
    const auto before = m_pendingMagnets.size();
    m_pendingMagnets.removeIf([&id](const PendingMagnetItem& p) { return p.id == id; });
    if (m_pendingMagnets.size() != before)
        emit pendingMagnetsChanged();
    m_pendingMagnetTasks.remove(id);
    emit pendingAddEnded(id);
}

void TransfersController::cancelPendingMagnet(const QUuid& id)
{
    // The token must be cancelled before removePendingMagnet, which drops it from the map. The row
    // goes at once, while the coroutine notices the cancel when it next resumes.
    const auto it = m_pendingMagnetTasks.constFind(id);
    if (it != m_pendingMagnetTasks.constEnd())
        it->cancel();
    removePendingMagnet(id);
}

void TransfersController::pasteMagnetFromClipboard()
{
    // A clipboard without text and one holding nothing but white space are treated alike.
    const QString text = m_platform->clipboardText().value_or(QString()).trimmed();
    if (text.isEmpty()) {
        m_shell.showToast(QStringLiteral("Clipboard is empty."), true);
        return;
    }
    // The lower-cased copy serves the prefix tests; the original text is what gets submitted. The
    // "http" prefix covers https too. Anything else, such as a bare hash, is put into the add bar
    // for the user to complete.
    const QString lowered = text.toLower();
    if (lowered.startsWith(QLatin1String("magnet:")) || lowered.startsWith(QLatin1String("http"))) {
        // Passing the text explicitly makes this a submission from outside the bar: errors become
        // toasts, the default folder applies and the bar's own input is left alone.
        submitInlineMagnetOrURL(text, std::nullopt);
        return;
    }
    m_shell.setSelectedSection(AppSection::transfers);
    setAddLinkError(std::nullopt);
    setAddLinkInput(text);
    setShowInlineAddBar(true);
}

void TransfersController::openTorrentFilePanel()
{
    OpenPanelOptions options;
    options.title = QStringLiteral("Open .torrent File");
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.allowsMultipleSelection = true;
    options.startFolder = m_engine.config().defaultDownloadFolder;
    options.nameFilters = {QStringLiteral("BitTorrent files (*.torrent)"), QStringLiteral("All files (*)")};
    const QList<QUrl> chosen = m_platform->runOpenPanel(options);
    if (!chosen.isEmpty())
        handleDroppedOrOpenedURLs(chosen);
}

void TransfersController::handleDroppedOrOpenedURLs(const QList<QUrl>& urls)
{
    m_engine.wakeEngine();
    addDroppedOrOpenedURLs(urls);
}

// Adds the items one after another. A refusal shows its toast and the loop goes on, so three files
// with one refused end with "Added 2 transfers."
QCoro::Task<void> TransfersController::addDroppedOrOpenedURLs(QList<QUrl> urls)
{
    const appstate::Liveness self(this, m_teardown);
    if (urls.isEmpty())
        co_return;
    // Covers the whole batch, refresh included, because it is released when the coroutine returns.
    const InFlightCount inFlight(m_engine.actionsInFlight());
    int added = 0;
    for (const QUrl& url : urls) {
        // Each request in a statement of its own: the compiler mishandles a conditional of task temporaries
        // inside co_await.
        RqbitDaemonManager& daemon = self->m_engine.daemon();
        std::optional<QString> failure;
        if (url.isLocalFile())
            failure = co_await failureOf(
                daemon.addLocalTorrentFile(url.toLocalFile(), self->m_engine.config(), std::nullopt, std::nullopt));
        else
            failure = co_await failureOf(daemon.addMagnetOrRemoteTorrent(
                url.toString(QUrl::FullyEncoded), self->m_engine.config(), std::nullopt, std::nullopt));
        // The controller may have gone during the wait, so this test comes before any further use
        // of self, here and after the later waits.
        if (!self)
            co_return;
        if (failure) {
            self->m_shell.showToast(*failure, true);
        } else {
            ++added;
            // The add has an engine running whether or not it was asleep; snapshots must read it again.
            self->m_engine.wakeEngine();
        }
    }
    // With nothing added the section stays as it was, and the last error toast is left standing.
    if (added < 1)
        co_return;
    self->m_shell.setSelectedSection(AppSection::transfers);
    co_await self->m_engine.refreshEngineSnapshot();
    if (!self)
        co_return;
    // The window shows one banner at a time, so this summary replaces an error toast raised in the
    // loop.
    self->m_shell.showToast(
        added == 1 ? QStringLiteral("Transfer added.") : QStringLiteral("Added %1 transfers.").arg(added));
}

void TransfersController::chooseInlineDestinationFolder()
{
    // An emptied folder field would give the panel no place to start, so the configured default
    // steps in. Without a choice the field keeps its value.
    const QString start =
        m_addCustomDestinationFolder.isEmpty() ? m_engine.config().defaultDownloadFolder : m_addCustomDestinationFolder;
    if (const std::optional<QString> folder =
            chooseFolder(*m_platform, QStringLiteral("Choose Download Folder"), start))
        setAddCustomDestinationFolder(*folder);
}

void TransfersController::openDefaultDownloadsFolder()
{
    const QString folder = m_engine.config().defaultDownloadFolder;
    // Creates the folder with its missing parents, so there is something to open before the first
    // download; an existing folder is left as it is.
    QDir().mkpath(folder);
    m_platform->openURL(QUrl::fromLocalFile(folder));
}

void TransfersController::togglePauseResume(const TransferItem& transfer)
{
    m_engine.wakeEngine();
    runTogglePauseResume(transfer);
}

QCoro::Task<void> TransfersController::runTogglePauseResume(TransferItem transfer)
{
    const appstate::Liveness self(this, m_teardown);
    // A completed transfer is resumed, not paused, just like a paused one. Every other phase is
    // paused.
    const bool resume = transfer.phase == TransferPhase::paused || transfer.phase == TransferPhase::completed;
    const bool done = co_await m_engine.runEngineAction([this, id = transfer.engineID, resume] {
        return resume ? m_engine.daemon().resumeTransfer(id, m_engine.config())
                      : m_engine.daemon().pauseTransfer(id, m_engine.config());
    });
    // A failed action skips the refresh here, since only a completed one gives a new state to
    // show.
    if (done && self)
        co_await self->m_engine.refreshEngineSnapshot();
}

void TransfersController::pauseAllTransfers()
{
    m_engine.wakeEngine();
    runBulkPauseResume(true);
}

void TransfersController::resumeAllTransfers()
{
    m_engine.wakeEngine();
    runBulkPauseResume(false);
}

QCoro::Task<void> TransfersController::runBulkPauseResume(bool pause)
{
    const appstate::Liveness self(this, m_teardown);
    // The idle test must not put the engine to sleep while this action is on its way to it.
    std::optional<InFlightCount> inFlight(std::in_place, m_engine.actionsInFlight());
    // A copy, because the engine loop can publish a new m_transfers during the waits below. The
    // phases tested are therefore those at the moment of the command.
    const QList<TransferItem> list = m_transfers;
    for (const TransferItem& transfer : list) {
        if (!self)
            co_return;
        // Resuming takes paused transfers alone. Completed ones are passed over, unlike in
        // runTogglePauseResume, where a single completed transfer is resumed.
        const bool wanted = pause ? transfer.phase.isActiveTransfer() : transfer.phase == TransferPhase::paused;
        if (!wanted)
            continue;
        RqbitDaemonManager& daemon = self->m_engine.daemon();
        // One refused transfer does not stop the others.
        if (pause)
            co_await failureOf(daemon.pauseTransfer(transfer.engineID, self->m_engine.config()));
        else
            co_await failureOf(daemon.resumeTransfer(transfer.engineID, self->m_engine.config()));
    }
    if (!self)
        co_return;
    // The count covers the requests, not the refresh that follows; the optional exists so that it
    // can be released early.
    inFlight.reset();
    co_await self->m_engine.refreshEngineSnapshot();
    if (self)
        self->m_shell.showToast(pause ? QStringLiteral("Paused transfers.") : QStringLiteral("Resumed transfers."));
}

void TransfersController::clearCompletedTransfers()
{
    QList<TransferItem> finished;
    for (const TransferItem& transfer : std::as_const(m_transfers)) {
        if (transfer.isFinished())
            finished.append(transfer);
    }
    // With nothing finished the engine is not woken and no toast appears.
    if (finished.isEmpty())
        return;
    m_engine.wakeEngine();
    runClearCompleted(finished);
}

QCoro::Task<void> TransfersController::runClearCompleted(QList<TransferItem> finished)
{
    const appstate::Liveness self(this, m_teardown);
    // The idle test must not put the engine to sleep while this action is on its way to it.
    std::optional<InFlightCount> inFlight(std::in_place, m_engine.actionsInFlight());
    // The false passed to removeTransfer is its deleteFiles argument: clearing takes the transfers
    // off the list and keeps the downloaded files.
    for (const TransferItem& transfer : finished) {
        if (!self)
            co_return;
        // Counted all the same: the toast names what was asked.
        co_await failureOf(self->m_engine.daemon().removeTransfer(transfer.engineID, false, self->m_engine.config()));
    }
    if (!self)
        co_return;
    inFlight.reset();
    co_await self->m_engine.refreshEngineSnapshot();
    if (self)
        self->m_shell.showToast(QStringLiteral("Cleared %1 completed.").arg(finished.size()));
}

void TransfersController::removeTransfer(const TransferItem& transfer, bool deleteFiles)
{
    m_engine.wakeEngine();
    runRemoveTransfer(transfer, deleteFiles);
}

QCoro::Task<void> TransfersController::runRemoveTransfer(TransferItem transfer, bool deleteFiles)
{
    const appstate::Liveness self(this, m_teardown);
    const QString id = transfer.id();
    // The inspector and the delete prompt let go of the transfer before the request is sent, so
    // neither shows an item on its way out. They stay closed if the engine refuses.
    if (m_inspectedTransferID == id)
        setInspectedTransferID(std::nullopt);
    if (m_pendingDeleteTransfer && m_pendingDeleteTransfer->id() == id)
        setPendingDeleteTransfer(std::nullopt);

    // Inside the lambda, id is the engine's own number and hides the outer id, the text by which
    // the screens know the transfer.
    const bool removed = co_await m_engine.runEngineAction([this, id = transfer.engineID, deleteFiles] {
        return m_engine.daemon().removeTransfer(id, deleteFiles, m_engine.config());
    });
    if (!removed || !self)
        co_return;
    co_await self->m_engine.refreshEngineSnapshot();
    if (self)
        self->m_shell.showToast(
            deleteFiles ? QStringLiteral("Deleted transfer and files.") : QStringLiteral("Removed (files kept)."));
}

void TransfersController::toggleFileInclusion(const TransferItem& transfer, qint64 fileIndex)
{
    // The engine is sent the whole selection, not a single change, so the set is rebuilt from the
    // transfer's files. With files 0, 1 and 2 of which 0 and 2 are included, toggling 2 sends 0,
    // and toggling 1 sends 0, 1, 2.
    QList<qint64> included;
    for (const TransferFileItem& file : transfer.files) {
        // Duplicates are kept out so that the size test below counts distinct files.
        if (file.isIncluded && !included.contains(file.index))
            included.append(file.index);
    }
    if (included.contains(fileIndex)) {
        // The file is in the set, so a size below two means it is the last one selected. The
        // refusal comes before the engine is woken.
        if (included.size() < 2) {
            m_shell.showToast(QStringLiteral("At least one file must stay selected."), true);
            return;
        }
        included.removeAll(fileIndex);
    } else {
        included.append(fileIndex);
    }
    std::sort(included.begin(), included.end());
    m_engine.wakeEngine();
    runFileSelection(transfer, included);
}

QCoro::Task<void> TransfersController::runFileSelection(TransferItem transfer, QList<qint64> indices)
{
    const appstate::Liveness self(this, m_teardown);
    // A refusal needs no word: the snapshot below shows the engine's selection as it really is.
    co_await failureOf(m_engine.daemon().updateIncludedFiles(transfer.engineID, indices, m_engine.config()));
    if (self)
        co_await self->m_engine.refreshEngineSnapshot();
}

void TransfersController::revealInFinder(
    const TransferItem& transfer, const std::optional<TransferFileItem>& specificFile)
{
    // A named file wins, then the transfer's single file. With several files and none named, the
    // path stays empty and the output folder is opened instead.
    std::optional<QString> relativePath;
    if (specificFile)
        relativePath = specificFile->relativePath;
    else if (transfer.files.size() == 1)
        relativePath = transfer.files.front().relativePath;

    if (relativePath) {
        // Joins with one slash whether or not the folder ends in one: "/data" and "a.mkv" give
        // "/data/a.mkv".
        QString folder = transfer.outputFolder;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        const QString path = folder + *relativePath;
        // A file that is not on disk, for instance before its download has begun, falls through to
        // opening the folder.
        if (QFileInfo::exists(path)) {
            m_platform->revealFile(path);
            return;
        }
    }
    m_platform->openURL(QUrl::fromLocalFile(transfer.outputFolder));
}

void TransfersController::watchInGlowreel(const TransferItem& transfer, const std::optional<TransferFileItem>& file)
{
    // Looked up afresh, so a player installed or removed since the last look is noticed. It must
    // precede the coroutine, which builds its plan from the stored location.
    refreshCompanionLocation();
    m_engine.wakeEngine();
    runWatchInGlowreel(transfer, file);
}

// Runs in three stages: find the engine's API port, let GlowreelBridge turn transfer, file, port
// and player location into a plan, then act on the plan's kind. Preparing a stream can resume the
// transfer and widen its file selection before the player is opened.
QCoro::Task<void> TransfersController::runWatchInGlowreel(TransferItem transfer, std::optional<TransferFileItem> file)
{
    const appstate::Liveness self(this, m_teardown);
    const std::shared_ptr<AppClock> clock = m_clock;

    std::optional<quint16> port = m_engine.daemon().currentAPIPort();
    // Without a current port, an unfinished transfer has the engine started, while a finished one
    // does not and makes do with the port in the last statistics.
    if (!port) {
        if (!transfer.isFinished()) {
            try {
                port = co_await m_engine.daemon().ensureRunning(m_engine.config());
            } catch (const std::exception&) {
                // A failed start is not reported. The port stays empty and the statistics' port is
                // tried next, so the plan is built either way.
                port.reset();
            }
            if (!self)
                co_return;
            if (!port)
                port = self->m_engine.globalStats().apiPort;
        } else {
            port = m_engine.globalStats().apiPort;
        }
    }

    const GlowreelHandoffPlan plan =
        GlowreelBridge::buildHandoffPlan(transfer, file, port, self->m_installedGlowreelURL);
    switch (plan.kind()) {
    case GlowreelHandoffPlan::Kind::glowreelNotInstalled:
        self->setGlowreelPromoEpisodeTitle(plan.episodeTitle());
        co_return;
    case GlowreelHandoffPlan::Kind::openLocalFile:
        co_await self->openInGlowreel(plan.fileURL(), plan.appURL(), QStringLiteral("Playing "), plan.episodeTitle());
        co_return;
    case GlowreelHandoffPlan::Kind::openLiveSequentialStream: {
        // Read from the copy taken when the command was given, so a listing published meanwhile
        // does not change the course.
        const bool wasPaused = transfer.phase == TransferPhase::paused;
        if (wasPaused) {
            // The stream is opened all the same.
            co_await failureOf(self->m_engine.daemon().resumeTransfer(transfer.engineID, self->m_engine.config()));
            if (!self)
                co_return;
        }
        // The file asked for, or else the transfer's main playable one. If it is deselected it has
        // to join the selection before it is streamed.
        const std::optional<TransferFileItem> target = file ? file : transfer.primaryPlayableFile();
        if (target && !target->isIncluded) {
            // Starts from the present selection, so nothing already chosen is dropped, and adds
            // the plan's focus files. Included files 3 and 1 with focus files 1 and 2 give 1, 2, 3
            // after sorting.
            QList<qint64> indices;
            for (const TransferFileItem& f : transfer.files) {
                if (f.isIncluded && !indices.contains(f.index))
                    indices.append(f.index);
            }
            for (int index : plan.focusFileIndices()) {
                if (!indices.contains(index))
                    indices.append(index);
            }
            std::sort(indices.begin(), indices.end());
            // The stream is opened all the same.
            co_await failureOf(
                self->m_engine.daemon().updateIncludedFiles(transfer.engineID, indices, self->m_engine.config()));
            if (!self)
                co_return;
            // Gives the engine time to take up the new selection before the player asks for the
            // stream. A resume is covered by this same wait, so no path sleeps twice.
            co_await clock->sleep(
                std::chrono::milliseconds(kHandoffSettleMs), self->m_handoffSettle, QStringLiteral("handoff"));
        } else if (wasPaused) {
            // Reached when the selection was already right but the transfer had to be resumed. If
            // neither changed, the player is opened without a wait.
            co_await clock->sleep(
                std::chrono::milliseconds(kHandoffSettleMs), self->m_handoffSettle, QStringLiteral("handoff"));
        }
        if (!self)
            co_return;
        co_await self->openInGlowreel(
            plan.streamURL(), plan.appURL(), QStringLiteral("Streaming "), plan.episodeTitle());
        co_return;
    }
    }
}

QCoro::Task<void> TransfersController::openInGlowreel(QUrl url, QUrl application, QString doing, QString title)
{
    const appstate::Liveness self(this, m_teardown);
    // The shared pointer is copied so that the platform object outlives the wait even if the
    // controller does not.
    const std::shared_ptr<PlatformCalls> platform = m_platform;
    QList<QUrl> urls;
    urls.append(url);
    const std::optional<QString> error = co_await platform->openWithApplication(urls, application);
    if (!self)
        co_return;
    // An empty result means the player was opened. The doing text brings its own trailing space,
    // as in "Streaming " before the quoted title.
    if (error)
        self->m_shell.showToast(QStringLiteral("Could not open Glowreel: ") + *error, true);
    else
        self->m_shell.showToast(doing + quoted(title) + QStringLiteral(" in Glowreel."));
}

void TransfersController::sendFeedToGlowreelWatchlist(
    const QString& name, const QString& feedURL, const QString& filterKeywords)
{
    refreshCompanionLocation();
    // The promo appears both when the player is missing and when no link can be built from the
    // feed.
    if (!m_installedGlowreelURL) {
        setGlowreelPromoEpisodeTitle(name);
        return;
    }
    const std::optional<QUrl> link = GlowreelBridge::buildGlowreelAddFeedURL(name, feedURL, filterKeywords, true);
    if (!link) {
        setGlowreelPromoEpisodeTitle(name);
        return;
    }
    m_platform->openURL(*link);
    // Shown as soon as the link is handed to the platform; no answer from the player is awaited.
    m_shell.showToast(QStringLiteral("Synced ") + quoted(name) + QStringLiteral(" to Glowreel."));
}

void TransfersController::openDirectMediaInGlowreel(const QString& urlString, const QString& title)
{
    refreshCompanionLocation();
    const QUrl url(urlString, QUrl::StrictMode);
    // Text that does not parse strictly as a link ends at the promo as well, even with the player
    // installed.
    if (m_installedGlowreelURL && url.isValid() && !url.isEmpty()) {
        // Detached: no result comes back here, so the toast follows at once, unlike in
        // openInGlowreel, which waits for the outcome.
        m_platform->openWithApplicationDetached({url}, *m_installedGlowreelURL);
        m_shell.showToast(QStringLiteral("Playing ") + quoted(title) + QStringLiteral(" in Glowreel."));
        return;
    }
    setGlowreelPromoEpisodeTitle(title);
}

} // namespace fernwake
