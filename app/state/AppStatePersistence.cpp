// The controller's stored state: reading it at start (entry by entry and record by record, with the
// last good copy standing in and the damage reported once) into the collaborators, and the hand-off
// inbox that keeps a later start's links across a crash.

#include "state/AppState.h"
#include "state/AppStateInternal.h"

#include "model/JsonCoding.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <QCoroFuture>

namespace fernwake {

namespace {

template <typename Record>
struct RecordsRead {
    QList<Record> records;
    int dropped = 0;
    bool unreadable = false;
};

// Record by record: one record that cannot be read costs that record only. The records' own decoders
// stay whole-record.
template <typename Record>
RecordsRead<Record> readRecords(const QByteArray& bytes)
{
    RecordsRead<Record> read;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        read.unreadable = true;
        return read;
    }
    const QJsonArray array = document.array();
    read.records.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isObject()) {
            ++read.dropped;
            continue;
        }
        try {
            read.records.append(Record::fromJson(value.toObject()));
        } catch (const std::exception&) {
            ++read.dropped;
        }
    }
    return read;
}

struct InboxRecord {
    QUuid id;
    QUrl url;
    static InboxRecord fromJson(const QJsonObject& object)
    {
        InboxRecord record{json::requireUuid(object, QStringLiteral("id")),
            QUrl::fromEncoded(json::requireString(object, QStringLiteral("url")).toUtf8())};
        if (!record.url.isValid())
            throw JsonDecodingError(QStringLiteral("A handed-over link is not a URL."));
        return record;
    }
};

} // namespace

void AppState::loadPersistedState()
{
    const QStringList notes = m_engine->restoreConfiguration();
    if (m_engine->isEngineHeldForSettings())
        m_shell->setSelectedSection(AppSection::settings);
    m_transfers->restore(m_engine->config().defaultDownloadFolder);
    readStoredLists();
    m_shell->restore();
    m_saves->watchWrites();
    reportStoreAtStart(notes);
}

void AppState::readStoredLists()
{
    UserDefaultsStore& store = *m_services.defaults;
    int dropped = 0;
    // A list whose value cannot be read at all comes from the last good copy, record by record too.
    const auto read = [&store, &dropped](const char* key, auto& target) {
        using Record = typename std::decay_t<decltype(target)>::value_type;
        const QString name = QString::fromLatin1(key);
        const auto data = store.data(name);
        if (!data) {
            if (store.contains(name))
                ++dropped;
            return;
        }
        RecordsRead<Record> result = readRecords<Record>(*data);
        if (result.unreadable) {
            if (const auto good = store.lastGoodData(name))
                result = readRecords<Record>(*good);
            if (result.unreadable) {
                ++dropped;
                return;
            }
        }
        dropped += result.dropped;
        target = std::move(result.records);
    };
    QList<RSSSubscriptionRule> rules;
    QList<RSSMatchedEpisodeRecord> history;
    read(AppStateKeys::rssRules, rules);
    read(AppStateKeys::rssMatchedHistory, history);
    m_rss->restore(std::move(rules), std::move(history));
    QList<InboxRecord> inbox;
    read(AppStateKeys::handoffInbox, inbox);
    for (const InboxRecord& record : std::as_const(inbox))
        m_handoffInbox.append({record.id, record.url});
    if (dropped > 0) {
        // The next save of a list drops what could not be read: the file as it was goes aside first.
        store.keepOriginalAside();
    }
    m_droppedStoredRecords = dropped;
}

void AppState::reportStoreAtStart(const QStringList& notes)
{
    const UserDefaultsStore::LoadReport& report = m_services.defaults->loadReport();
    if (!report.damaged && m_droppedStoredRecords == 0 && !m_engine->isEngineHeldForSettings() && notes.isEmpty())
        return;
    QStringList parts;
    const QString file = QFileInfo(m_services.defaults->filePath()).absoluteFilePath();
    if (report.damaged)
        parts.append(QStringLiteral("Fernwake could not fully read %1 (%2).").arg(file, report.problem));
    if (m_droppedStoredRecords > 0)
        parts.append(QStringLiteral("%1 stored rule, feed or history record(s) could not be read and were left out.")
                         .arg(m_droppedStoredRecords));
    if (!report.restoredKeys.isEmpty())
        parts.append(QStringLiteral("%1 entr%2 restored from the last good copy.")
                         .arg(report.restoredKeys.size())
                         .arg(report.restoredKeys.size() == 1 ? QStringLiteral("y was") : QStringLiteral("ies were")));
    for (const QString& note : notes)
        parts.append(note.left(1).toUpper() + note.mid(1) + QLatin1Char('.'));
    if (!report.keptAsidePath.isEmpty())
        parts.append(QStringLiteral("The file as it was is kept as %1.").arg(report.keptAsidePath));
    if (m_engine->isEngineHeldForSettings())
        parts.append(EngineLoop::engineHeldMessage());
    const QString message = parts.join(QLatin1Char(' '));
    m_startupStoreReport = message;
    // Shown once the window can show it.
    QPointer<AppState> self(this);
    QTimer::singleShot(0, this, [self, message] {
        if (self)
            self->showToast(message, true);
    });
}

// --- Hand-off inbox ------------------------------------------------------------------------------------

void AppState::storeHandoffInbox()
{
    const QString key = QString::fromLatin1(AppStateKeys::handoffInbox);
    if (m_handoffInbox.isEmpty()) {
        m_services.defaults->remove(key);
        return;
    }
    QJsonArray array;
    for (const auto& [id, url] : std::as_const(m_handoffInbox))
        array.append(QJsonObject{
            {QStringLiteral("id"), json::fromUuid(id)}, {QStringLiteral("url"), QString::fromUtf8(url.toEncoded())}});
    m_services.defaults->setData(key, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

bool AppState::receiveHandedOverLinks(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return true;
    QList<QPair<QUuid, QUrl>> entries;
    entries.reserve(urls.size());
    for (const QUrl& url : urls)
        entries.append({QUuid::createUuid(), url});
    m_handoffInbox += entries;
    storeHandoffInbox();
    // On the main thread on purpose: the later start waits for this answer, and nothing else may
    // handle the links before they are kept.
    m_services.defaults->flush();
    if (!m_services.defaults->lastWriteSucceeded()) {
        m_handoffInbox.removeIf([&entries](const QPair<QUuid, QUrl>& e) { return entries.contains(e); });
        storeHandoffInbox();
        m_saves->reportFailure(m_services.defaults->lastWriteError());
        return false;
    }
    // Held, an add would be refused and the kept link dropped: it waits in the inbox for the saved settings.
    if (!m_engine->isEngineHeldForSettings())
        runHandedOverLinks(entries);
    return true;
}

void AppState::resumeHandedOverLinks()
{
    if (!m_handoffInbox.isEmpty() && !m_engine->isEngineHeldForSettings())
        runHandedOverLinks(m_handoffInbox);
}

QCoro::Task<void> AppState::runHandedOverLinks(QList<QPair<QUuid, QUrl>> entries)
{
    const appstate::Liveness self(this, m_teardown);
    for (const QPair<QUuid, QUrl>& entry : entries) {
        const QUuid id = entry.first;
        const QUrl url = entry.second;
        if (!self)
            co_return;
        if (url.isLocalFile()) {
            self->m_engine->wakeEngine();
            QList<QUrl> files;
            files.append(url);
            co_await self->m_transfers->addDroppedOrOpenedURLs(files);
            if (!self)
                co_return;
            self->forgetHandedOverLink(id);
            continue;
        }
        const TransfersController& transfers = *self->m_transfers;
        const std::optional<QUuid> frontBefore = transfers.pendingMagnets().isEmpty()
            ? std::nullopt
            : std::optional<QUuid>(transfers.pendingMagnets().front().id);
        self->handleIncomingURL(url);
        const bool newRow =
            !transfers.pendingMagnets().isEmpty() && transfers.pendingMagnets().front().id != frontBefore;
        if (newRow && transfers.isPendingAddRunning(transfers.pendingMagnets().front().id))
            self->m_handoffByPending.insert(transfers.pendingMagnets().front().id, id);
        else
            // A subscription lands in the same store with this removal; a refused link is done with.
            self->forgetHandedOverLink(id);
    }
}

void AppState::forgetHandedOverLink(const QUuid& entry)
{
    if (m_keepHandoffInbox)
        return;
    const auto before = m_handoffInbox.size();
    m_handoffInbox.removeIf([&entry](const QPair<QUuid, QUrl>& e) { return e.first == entry; });
    if (m_handoffInbox.size() != before)
        storeHandoffInbox();
}

void AppState::forgetPendingHandoff(const QUuid& pendingID)
{
    const auto it = m_handoffByPending.constFind(pendingID);
    if (it == m_handoffByPending.constEnd())
        return;
    const QUuid entry = *it;
    m_handoffByPending.erase(it);
    forgetHandedOverLink(entry);
}

} // namespace fernwake
