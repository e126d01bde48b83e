/*
 * Reads the engine's state over HTTP in two coroutines: one fetches the session figures and the
 * transfer list, the other turns a single list entry into a finished item. The entry's name,
 * folder and piece count decide whether a cached detail still serves. Details, built items and
 * speed samples are kept between reads. A read can resume after the reader is destroyed, so it
 * copies a weak lifetime token before waiting and tests it before touching a member again.
 */
#include "engine/EngineSnapshotReader.h"

#include "model/Error.h"
#include "model/HttpJson.h"

#include <QSet>

#include <algorithm>

namespace fernwake {

namespace {

// A read whose reader went away while it waited ends with this instead of touching the reader.
void throwIfGone(const std::weak_ptr<const char>& lifetime)
{
    if (lifetime.expired())
        throw TransportError(QStringLiteral("The engine was stopped while its reply was awaited."));
}

} // namespace

void EngineSnapshotReader::forgetDetail(qint64 engineID)
{
    m_details.remove(engineID);
    // Counted even when nothing was cached: a detail read under way has no entry here yet and
    // learns of the change only by comparing this number.
    ++m_detailsForgotten;
}

void EngineSnapshotReader::forgetAllDetails()
{
    m_details.clear();
    ++m_detailsForgotten;
}

EngineSnapshotReader::EngineSnapshotReader(
    EngineApiClient& api, QHash<qint64, CachedTorrentDetail> details, QList<SpeedSample> speedHistory)
    : m_api(api)
    , m_details(std::move(details))
    , m_speedHistory(std::move(speedHistory))
{ }

QCoro::Task<EngineSnapshotReader::Session> EngineSnapshotReader::readSession(quint16 port)
{
    const std::weak_ptr<const char> lifetime = m_lifetime;
    const int timeoutMs = m_api.timeouts().requestMs;
    // Both session-wide reads are in flight together and awaited in this order.
    EngineApiClient::Call* statsReply = m_api.start(port, "GET", QStringLiteral("/stats"), timeoutMs);
    EngineApiClient::Call* listReply = m_api.start(port, "GET", QStringLiteral("/torrents"), timeoutMs);
    const EngineApiClient::Result statsResult = co_await EngineApiClient::finish(statsReply);
    if (!statsResult.isHttpReply) {
        // The list call still belongs to its client, which is alive while it resumes this read.
        listReply->abort();
        co_await EngineApiClient::finish(listReply);
        throwIfGone(lifetime);
        throw TransportError(statsResult.transportError);
    }
    const EngineApiClient::Result listResult = co_await EngineApiClient::finish(listReply);
    throwIfGone(lifetime);
    if (!listResult.isHttpReply)
        throw TransportError(listResult.transportError);

    Session session;
    session.stats = engine_replies::parseGlobalStatsJSON(statsResult.body, port);
    // Recorded before the history is copied into the stats, so that copy already takes this read
    // into account.
    recordSpeedSample(m_speedHistory, SpeedSample{session.stats.downloadSpeedBps, session.stats.uploadSpeedBps});
    session.stats.speedHistory = m_speedHistory;
    session.entries = engine_replies::parseTorrentListJSON(listResult.body);
    // Items of transfers that left the list are not needed again.
    if (m_builtItems.size() > session.entries.size()) {
        // Pruning runs only when the cache outgrows the list. With 1, 2 and 3 built, a list of 1,
        // 2 and 4 leaves 3 in place; once 4 is built too, the next such list removes it.
        QSet<qint64> listed;
        listed.reserve(session.entries.size());
        for (const TorrentListEntry& entry : session.entries)
            listed.insert(entry.id);
        m_builtItems.removeIf(
            [&listed](const QHash<qint64, BuiltItem>::iterator& built) { return !listed.contains(built.key()); });
    }
    co_return session;
}

QCoro::Task<TransferItem> EngineSnapshotReader::readTransfer(
    quint16 port, TorrentListEntry entry, QString defaultOutputFolder)
{
    const std::weak_ptr<const char> lifetime = m_lifetime;
    const int timeoutMs = m_api.timeouts().requestMs;
    std::optional<CachedTorrentDetail> detail;
    // The iterator is used up before the first wait, during which other calls may change the
    // table.
    const auto cached = m_details.constFind(entry.id);
    // A detail without files (a magnet waiting for its metadata) stays good while the list says the
    // metadata is still missing: its name, folder and piece count change when it arrives.
    const auto stillWaiting = [&] { return entry.totalPieces == 0 && cached->outputFolder == entry.outputFolder; };
    if (cached != m_details.constEnd() && cached->name == entry.name && (!cached->files.isEmpty() || stillWaiting())) {
        detail = *cached;
    } else {
        // Taken before the request. If a forget call moves it from 7 to 8 meanwhile, for whichever
        // transfer, the reply still serves this item but is not cached.
        const quint64 forgottenBefore = m_detailsForgotten;
        const EngineApiClient::Result detailResult =
            co_await m_api.get(port, QStringLiteral("/torrents/%1").arg(entry.id), timeoutMs);
        throwIfGone(lifetime);
        if (detailResult.isHttpReply && http::isSuccessStatus(detailResult.status)) {
            detail = engine_replies::parseDetailObject(detailResult.body, entry.outputFolder);
            if (detail && forgottenBefore == m_detailsForgotten)
                m_details.insert(entry.id, *detail);
        }
    }
    // This fallback without files is not cached, so the next call asks for the detail again.
    if (!detail)
        detail = CachedTorrentDetail{entry.infoHash, entry.name, entry.outputFolder, {}};

    const EngineApiClient::Result statsV1 =
        co_await m_api.get(port, QStringLiteral("/torrents/%1/stats/v1").arg(entry.id), timeoutMs);
    throwIfGone(lifetime);
    if (!statsV1.isHttpReply)
        co_return engine_replies::buildTransferItem(entry.id, *detail, QByteArray(), defaultOutputFolder);
    const auto built = m_builtItems.constFind(entry.id);
    // The id is the key and the other three inputs of the build are compared here, so a match
    // means nothing the item was built from has changed.
    if (built != m_builtItems.constEnd() && built->statsBody == statsV1.body && built->detail == *detail
        && built->defaultOutputFolder == defaultOutputFolder)
        co_return built->item;
    TransferItem item = engine_replies::buildTransferItem(entry.id, *detail, statsV1.body, defaultOutputFolder);
    m_builtItems.insert(entry.id, BuiltItem{statsV1.body, *detail, defaultOutputFolder, item});
    co_return item;
}

void EngineSnapshotReader::recordSpeedSample(QList<SpeedSample>& history, SpeedSample sample)
{
    const auto isQuiet = [](const SpeedSample& s) { return s.downloadBps == 0 && s.uploadBps == 0; };
    const qsizetype count = history.size();
    // The first four samples are kept even if quiet: from an empty history, zeros stop after the
    // fourth. After 9, 8, 0, 0 a further zero is skipped.
    const bool skip = count >= 4 && isQuiet(history.at(count - 1)) && isQuiet(history.at(count - 2)) && isQuiet(sample);
    if (!skip)
        history.append(sample);
    // A loop, since the history given to the constructor may be over the limit: 60 samples plus
    // one lose 13.
    while (history.size() > kSpeedHistoryLimit)
        history.removeFirst();
}

bool EngineSnapshotReader::hasReachedTargetRatio(const TransferItem& item, const EngineConfiguration& config)
{
    // With 1000 bytes in total, 200 downloaded and 900 uploaded the ratio is 0.9, not 4.5. The
    // test for a positive base below guards the division.
    const qint64 base = std::max(item.totalBytes, item.downloadedBytes);
    return config.autoPauseAtRatio && config.targetSeedRatio > 0 && item.phase == TransferPhase::seeding && base > 0
        && static_cast<double>(item.uploadedBytes) / static_cast<double>(base) >= config.targetSeedRatio;
}

} // namespace fernwake
