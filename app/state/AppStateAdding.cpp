// Adding links and files: the add bar, the clipboard, the open panel, drops and opened files, and the
// links of the "magnet" and "fernwake" schemes.

#include "state/AppState.h"
#include "state/AppStateInternal.h"

#include "model/MagnetURI.h"

#include <QDir>
#include <QUrlQuery>

namespace fernwake {

using appstate::errorText;
using appstate::quoted;

namespace {

// Turns links, files and clipboard text into engine adds by two routes. Text goes through
// submitInlineMagnetOrURL, which puts a pending row on screen and starts runPendingAdd, a
// cancellable task that ends by removing that row. URL lists from the panel, drops or opened files
// go through runDroppedOrOpenedAdds, which has no row and is counted in m_addsInFlight instead.
// Both routes wake the engine first and refresh the snapshot after a success. handleIncomingURL
// picks between them, and the coroutines check a Liveness guard after awaiting because the
// controller may be gone by then.
const QString kBadMagnetMessage = QStringLiteral("Invalid magnet link: missing valid urn:btih hash.");

// Names the pending row before the engine has reported the transfer. The candidates run from most
// to least specific: a magnet's display name, the first ten characters of its hash, the last path
// segment, the host, then a fixed text.
QString pendingTitle(const QString& text, const std::optional<MagnetURI>& magnet)
{
    if (magnet) {
        if (magnet->displayName() && !magnet->displayName()->isEmpty())
            return *magnet->displayName();
        return QStringLiteral("Magnet ") + magnet->infoHash().left(10) + QStringLiteral("\u2026");
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return QStringLiteral("Torrent Transfer");
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString last = path.section(QLatin1Char('/'), -1);
    if (!last.isEmpty())
        return last;
    if (!url.host().isEmpty())
        return url.host();
    return QStringLiteral("Torrent");
}

// One query item of a link: its name and, when it has "=", its percent-decoded value.
struct LinkQueryItem {
    QString name;
    std::optional<QString> value;
};

// Splits the query while it is still encoded and decodes the parts afterwards, so an encoded "&"
// inside a value does not end it: "url=magnet:?xt=a%26dn=b&name" gives url = "magnet:?xt=a&dn=b"
// and a name item without a value.
QList<LinkQueryItem> linkQueryItems(const QUrl& url)
{
    QList<LinkQueryItem> items;
    const QString query = url.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return items;
    for (const QString& part : query.split(QLatin1Char('&'))) {
        // The first "=" separates name from value; later ones, common in a magnet link, stay in
        // the value.
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        LinkQueryItem item;
        item.name = QUrl::fromPercentEncoding((equals < 0 ? part : part.left(equals)).toUtf8());
        if (equals >= 0)
            item.value = QUrl::fromPercentEncoding(part.mid(equals + 1).toUtf8());
        items.append(item);
    }
    return items;
}

// The first of several items with the same name wins. The pointer leads into the caller's list, so
// it is valid while that list lives unchanged; nullptr means no such item.
const LinkQueryItem* firstItem(const QList<LinkQueryItem>& items, const QString& name)
{
    for (const LinkQueryItem& item : items) {
        if (item.name == name)
            return &item;
    }
    return nullptr;
}

} // namespace

// Without text, the add bar is the source: its input and custom folder are used, and a bad magnet
// sets the bar's error. With text, the default folder applies unless one is passed, and the error
// is a toast. Blank input does nothing, not even clear an earlier error.
void AppState::submitInlineMagnetOrURL(std::optional<QString> text, std::optional<QString> customFolder)
{
    const bool fromBar = !text.has_value();
    const QString trimmed = (fromBar ? m_addLinkInput : *text).trimmed();
    if (trimmed.isEmpty())
        return;
    setAddLinkError(std::nullopt);

    std::optional<MagnetURI> magnet;
    if (trimmed.toLower().startsWith(QLatin1String("magnet:"))) {
        magnet = MagnetURI::parse(trimmed);
        if (!magnet) {
            if (fromBar)
                setAddLinkError(kBadMagnetMessage);
            else
                showToast(kBadMagnetMessage, true);
            return;
        }
    }
    const QString title = pendingTitle(trimmed, magnet);
    const QString folder = customFolder ? *customFolder
        : fromBar                       ? m_addCustomDestinationFolder
                                        : m_config.defaultDownloadFolder;
    // The folder has been read and a bad magnet has already returned, so the bar is emptied and
    // closed just for input that goes on to be added.
    if (fromBar) {
        setAddLinkInput(QString());
        setShowInlineAddBar(false);
    }
    setSelectedSection(AppSection::transfers);

    const PendingMagnetItem item{QUuid::createUuid(), title, trimmed, QDateTime::currentDateTimeUtc()};
    m_pendingMagnets.prepend(item);
    emit pendingMagnetsChanged();
    wakeEngine();

    // Stored before the task starts: a task that ends at once then removes its own entry.
    const CancellationToken token;
    m_pendingMagnetTasks.insert(item.id, token);
    runPendingAdd(token, item, trimmed, folder, title);
}

// Takes its arguments by value because it outlives the call that started it. The row stays until
// the task ends or cancelPendingMagnet removes it; after a cancel the task still runs to its end
// but shows no toast.
QCoro::Task<void> AppState::runPendingAdd(
    CancellationToken token, PendingMagnetItem item, QString text, QString folder, QString title)
{
    const appstate::Liveness self(this, m_teardown);
    const appstate::InFlightCount<AppState> running(this, m_runningPendingAdds, m_teardown);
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
    QObject::connect(
        token.notifier(), &detail::ClockWaker::woken, token.notifier(), [withdrawal] { withdrawal.cancel(); });
    bool added = false;
    std::optional<QString> failure;
    try {
        co_await self->m_daemon->addMagnetOrRemoteTorrent(text, self->m_config, folder, std::nullopt, withdrawal);
        added = true;
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (added && !token.isCancelled()) {
        // The row is still listed during this refresh, so the new transfer can appear before its
        // placeholder goes.
        co_await self->refreshEngineSnapshot();
        if (!self)
            co_return;
        if (!token.isCancelled())
            self->showToast(QStringLiteral("Downloading ") + quoted(title) + QStringLiteral("."));
    } else if (failure && !token.isCancelled()) {
        self->showToast(*failure, true);
    }
    self->removePendingMagnet(item.id);
}

// Can run twice for one id, from cancelPendingMagnet and then from the task it cancelled: the
// second call finds no row and emits nothing.
void AppState::removePendingMagnet(const QUuid& id)
{
    const auto before = m_pendingMagnets.size();
    m_pendingMagnets.removeIf([&id](const PendingMagnetItem& p) { return p.id == id; });
    if (m_pendingMagnets.size() != before)
        emit pendingMagnetsChanged();
    m_pendingMagnetTasks.remove(id);
    forgetPendingHandoff(id);
}

// The token is reached through its map entry, so it is cancelled before removePendingMagnet drops
// that entry. The row goes at once, without waiting for the task.
void AppState::cancelPendingMagnet(const QUuid& id)
{
    const auto it = m_pendingMagnetTasks.constFind(id);
    if (it != m_pendingMagnetTasks.constEnd())
        it->cancel();
    removePendingMagnet(id);
}

void AppState::pasteMagnetFromClipboard()
{
    const QString text = m_services.platform->clipboardText().value_or(QString()).trimmed();
    if (text.isEmpty()) {
        showToast(QStringLiteral("Clipboard is empty."), true);
        return;
    }
    // Text that starts like a link is added straight away to the default folder. Other text is
    // placed in the bar for the user to edit.
    const QString lowered = text.toLower();
    if (lowered.startsWith(QLatin1String("magnet:")) || lowered.startsWith(QLatin1String("http"))) {
        submitInlineMagnetOrURL(text, std::nullopt);
        return;
    }
    setSelectedSection(AppSection::transfers);
    setAddLinkError(std::nullopt);
    setAddLinkInput(text);
    setShowInlineAddBar(true);
}

void AppState::openTorrentFilePanel()
{
    OpenPanelOptions options;
    options.title = QStringLiteral("Open .torrent File");
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.allowsMultipleSelection = true;
    options.startFolder = m_config.defaultDownloadFolder;
    options.nameFilters = {QStringLiteral("BitTorrent files (*.torrent)"), QStringLiteral("All files (*)")};
    const QList<QUrl> chosen = m_services.platform->runOpenPanel(options);
    if (!chosen.isEmpty())
        handleDroppedOrOpenedURLs(chosen);
}

void AppState::handleDroppedOrOpenedURLs(const QList<QUrl>& urls)
{
    wakeEngine();
    runDroppedOrOpenedAdds(urls);
}

// Adds one URL after another; a failure shows its error and the loop goes on. Of three URLs with
// one failing, the user gets one error and then "Added 2 transfers." If none succeeds, the
// selected section stays as it was.
QCoro::Task<void> AppState::runDroppedOrOpenedAdds(QList<QUrl> urls)
{
    const appstate::Liveness self(this, m_teardown);
    if (urls.isEmpty())
        co_return;
    // While this count is held, the idle test cannot put the engine to sleep.
    const appstate::InFlightCount<AppState> inFlight(this, m_addsInFlight, m_teardown);
    int added = 0;
    for (const QUrl& url : urls) {
        std::optional<QString> failure;
        try {
            if (url.isLocalFile())
                co_await self->m_daemon->addLocalTorrentFile(
                    url.toLocalFile(), self->m_config, std::nullopt, std::nullopt);
            else
                co_await self->m_daemon->addMagnetOrRemoteTorrent(
                    url.toString(QUrl::FullyEncoded), self->m_config, std::nullopt, std::nullopt);
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
        if (!self)
            co_return;
        if (failure) {
            self->showToast(*failure, true);
        } else {
            ++added;
            // The add has an engine running whether or not it was asleep; snapshots must read it again.
            self->wakeEngine();
        }
    }
    if (added < 1)
        co_return;
    self->setSelectedSection(AppSection::transfers);
    co_await self->refreshEngineSnapshot();
    if (!self)
        co_return;
    self->showToast(added == 1 ? QStringLiteral("Transfer added.") : QStringLiteral("Added %1 transfers.").arg(added));
}

// The panel starts at the folder chosen earlier, if there is one. A cancelled panel or a choice
// that is not local leaves that folder unchanged.
void AppState::chooseInlineDestinationFolder()
{
    OpenPanelOptions options;
    options.title = QStringLiteral("Choose Download Folder");
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.canCreateDirectories = true;
    options.startFolder =
        m_addCustomDestinationFolder.isEmpty() ? m_config.defaultDownloadFolder : m_addCustomDestinationFolder;
    const QList<QUrl> chosen = m_services.platform->runOpenPanel(options);
    if (!chosen.isEmpty() && chosen.front().isLocalFile())
        setAddCustomDestinationFolder(chosen.front().toLocalFile());
}

void AppState::openDefaultDownloadsFolder()
{
    const QString folder = m_config.defaultDownloadFolder;
    QDir().mkpath(folder);
    m_services.platform->openURL(QUrl::fromLocalFile(folder));
}

void AppState::handleIncomingURL(const QUrl& url)
{
    if (url.isLocalFile()) {
        handleDroppedOrOpenedURLs({url});
        return;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("magnet")) {
        submitInlineMagnetOrURL(url.toString(QUrl::FullyEncoded), std::nullopt);
        return;
    }
    if (scheme == QLatin1String("fernwake")) {
        const QString host = url.host().toLower();
        const QList<LinkQueryItem> items = linkQueryItems(url);
        const LinkQueryItem* link = firstItem(items, QStringLiteral("url"));
        if (host == QLatin1String("add") && link && link->value) {
            // A web page can open this link: it may hand over a magnet link or a remote address, never
            // make the application read a local file (file:, or a path) on its behalf.
            const QString value = link->value->trimmed();
            const QString lower = value.toLower();
            // An empty value passes this check because submitInlineMagnetOrURL ignores blank text.
            const bool allowed = value.isEmpty() || lower.startsWith(QLatin1String("magnet:"))
                || lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"));
            if (!allowed) {
                showToast(QStringLiteral("Refused a fernwake: link: its url may only be a magnet link or an http or "
                                         "https address."),
                    true);
                return;
            }
            submitInlineMagnetOrURL(*link->value, std::nullopt);
            return;
        }
        if (host == QLatin1String("add-rss") && link && link->value) {
            // The fallback name covers a missing item and one without "="; "name=" counts as a
            // given, empty name.
            const LinkQueryItem* nameItem = firstItem(items, QStringLiteral("name"));
            const QString name = nameItem && nameItem->value ? *nameItem->value : QStringLiteral("Subscribed Feed");
            setSelectedSection(AppSection::rssAutomation);
            const auto message = addRSSRule(
                name, *link->value, RSSResolutionFilter::any, false, false, QString(), QString(), std::nullopt, true);
            if (message)
                showToast(*message, true);
            return;
        }
    }
    submitInlineMagnetOrURL(url.toString(QUrl::FullyEncoded), std::nullopt);
}

} // namespace fernwake
