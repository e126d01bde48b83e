#include "state/HandoffInbox.h"

#include "state/AppStateInternal.h"

#include "model/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace fernwake {

HandoffInbox::HandoffInbox(std::shared_ptr<UserDefaultsStore> defaults, DurableSaves& saves, EngineLoop& engine,
    TransfersController& transfers, std::function<void(const QUrl&)> openLink, CancellationToken teardown,
    QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
    , m_saves(saves)
    , m_engine(engine)
    , m_transfers(transfers)
    , m_openLink(std::move(openLink))
    , m_teardown(std::move(teardown))
{
    connect(&m_transfers, &TransfersController::pendingAddEnded, this, &HandoffInbox::forgetPending);
    // The links kept while the engine was held, once it runs on the saved settings.
    connect(&m_engine, &EngineLoop::heldEngineReleased, this, &HandoffInbox::resume);
}

void HandoffInbox::store()
{
    const QString key = QString::fromLatin1(kInboxKey);
    if (m_entries.isEmpty()) {
        m_defaults->remove(key);
        return;
    }
    QJsonArray array;
    for (const auto& [id, url] : std::as_const(m_entries))
        array.append(QJsonObject{
            {QStringLiteral("id"), json::fromUuid(id)}, {QStringLiteral("url"), QString::fromUtf8(url.toEncoded())}});
    m_defaults->setData(key, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

bool HandoffInbox::receive(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return true;
    QList<Entry> entries;
    entries.reserve(urls.size());
    for (const QUrl& url : urls)
        entries.append({QUuid::createUuid(), url});
    m_entries += entries;
    store();
    // On the main thread on purpose: the later start waits for this answer, and nothing else may
    // handle the links before they are kept.
    m_defaults->flush();
    if (!m_defaults->lastWriteSucceeded()) {
        m_entries.removeIf([&entries](const Entry& e) { return entries.contains(e); });
        store();
        m_saves.reportFailure(m_defaults->lastWriteError());
        return false;
    }
    // Held, an add would be refused and the kept link dropped: it waits in the inbox for the saved settings.
    if (!m_engine.isEngineHeldForSettings())
        run(entries);
    return true;
}

void HandoffInbox::resume()
{
    if (!m_entries.isEmpty() && !m_engine.isEngineHeldForSettings())
        run(m_entries);
}

QCoro::Task<void> HandoffInbox::run(QList<Entry> entries)
{
    const appstate::Liveness self(this, m_teardown);
    for (const Entry& entry : entries) {
        const QUuid id = entry.first;
        const QUrl url = entry.second;
        if (!self)
            co_return;
        if (url.isLocalFile()) {
            self->m_engine.wakeEngine();
            QList<QUrl> files;
            files.append(url);
            co_await self->m_transfers.addDroppedOrOpenedURLs(files);
            if (!self)
                co_return;
            self->forget(id);
            continue;
        }
        const TransfersController& transfers = self->m_transfers;
        const std::optional<QUuid> frontBefore = transfers.pendingMagnets().isEmpty()
            ? std::nullopt
            : std::optional<QUuid>(transfers.pendingMagnets().front().id);
        self->m_openLink(url);
        const bool newRow =
            !transfers.pendingMagnets().isEmpty() && transfers.pendingMagnets().front().id != frontBefore;
        if (newRow && transfers.isPendingAddRunning(transfers.pendingMagnets().front().id))
            self->m_byPending.insert(transfers.pendingMagnets().front().id, id);
        else
            // A subscription lands in the same store with this removal; a refused link is done with.
            self->forget(id);
    }
}

void HandoffInbox::forget(const QUuid& entry)
{
    if (m_keep)
        return;
    const auto before = m_entries.size();
    m_entries.removeIf([&entry](const Entry& e) { return e.first == entry; });
    if (m_entries.size() != before)
        store();
}

void HandoffInbox::forgetPending(const QUuid& pendingID)
{
    const auto it = m_byPending.constFind(pendingID);
    if (it == m_byPending.constEnd())
        return;
    const QUuid entry = *it;
    m_byPending.erase(it);
    forget(entry);
}

} // namespace fernwake
