// The controller's stored state at start: read entry by entry and record by record into the
// collaborators, with the last good copy standing in and the damage reported once.

#include "state/AppState.h"
#include "state/AppStateInternal.h"

#include "model/JsonCoding.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace fernwake {

namespace {

// Restores the stored state at start through the controller's collaborators. loadPersistedState
// sets the order: configuration first, the lists after it, the report last. readStoredLists turns
// the bytes of a list into records through readRecords and keeps the number of losses in
// m_droppedStoredRecords, which reportStoreAtStart reads. Unreadable records do not stop the
// start; they are counted and end up in one message.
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
    // unreadable means that the bytes as a whole are not a JSON array, which sends the caller to
    // the last good copy; dropped counts losses inside a readable array. An array of a valid
    // object, the number 5 and an object that fails to decode gives one record and dropped = 2.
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

// A stored link of the hand-off inbox, given a fromJson so that readRecords can treat it like the
// other record types.
struct InboxRecord {
    QUuid id;
    QUrl url;
    static InboxRecord fromJson(const QJsonObject& object)
    {
        InboxRecord record{json::requireUuid(object, QStringLiteral("id")),
            QUrl::fromEncoded(json::requireString(object, QStringLiteral("url")).toUtf8())};
        // An empty string gives an invalid URL too. The throw makes readRecords drop this record
        // and keep the others.
        if (!record.url.isValid())
            throw JsonDecodingError(QStringLiteral("A handed-over link is not a URL."));
        return record;
    }
};

} // namespace

// m_transfers->restore needs the folder from the configuration, so restoreConfiguration comes
// before it. reportStoreAtStart must follow readStoredLists, which sets the count it reports.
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
            // A key that exists without readable data counts as one loss; an absent key, as on a
            // first start, counts as none.
            if (store.contains(name))
                ++dropped;
            return;
        }
        RecordsRead<Record> result = readRecords<Record>(*data);
        // The dropped count comes from whichever bytes were used in the end. If both versions are
        // unreadable, the whole list counts as one loss and target stays empty.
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
    QList<HandoffInbox::Entry> entries;
    for (const InboxRecord& record : std::as_const(inbox))
        entries.append({record.id, record.url});
    m_inbox->restore(std::move(entries));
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
    // Both values go into one arg call, which fills the two places at once; a path that itself
    // contains "%2" is left as it is.
    if (report.damaged)
        parts.append(QStringLiteral("Fernwake could not fully read %1 (%2).").arg(file, report.problem));
    if (m_droppedStoredRecords > 0)
        parts.append(QStringLiteral("%1 stored rule, feed or history record(s) could not be read and were left out.")
                         .arg(m_droppedStoredRecords));
    // A count of 1 gives "1 entry was restored", 3 gives "3 entries were restored".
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
    // The timer has this object as its context, so it does not fire once the controller is
    // destroyed.
    QTimer::singleShot(0, this, [self, message] {
        if (self)
            self->showToast(message, true);
    });
}

} // namespace fernwake
