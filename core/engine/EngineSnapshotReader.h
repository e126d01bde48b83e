#pragma once

// The snapshot step: one read of the engine's session figures and of every transfer it holds. Keeps
// what outlives one snapshot: the transfers' details (read once, then only when a name changes) and the
// recent speed samples.

#include "engine/EngineApiClient.h"
#include "engine/EngineReplyReaders.h"
#include "model/EngineConfiguration.h"
#include "model/GlobalSessionStats.h"
#include "model/SpeedSample.h"
#include "model/TransferItem.h"

#include <QHash>
#include <QList>

#include <QCoroTask>

#include <memory>

namespace fernwake {

class EngineSnapshotReader {
public:
    static constexpr qsizetype kSpeedHistoryLimit = 48;

    // The session-wide part of a snapshot.
    struct Session {
        GlobalSessionStats stats; // with the speed history as of this read
        QList<TorrentListEntry> entries; // the engine's list order
    };

    explicit EngineSnapshotReader(
        EngineApiClient& api, QHash<qint64, CachedTorrentDetail> details = {}, QList<SpeedSample> speedHistory = {});
    // A copy would share the original's lifetime token and outlive it unnoticed.
    EngineSnapshotReader(const EngineSnapshotReader&) = delete;
    EngineSnapshotReader& operator=(const EngineSnapshotReader&) = delete;

    // The session figures and the transfer list, both in flight together. Throws TransportError when
    // either exchange gets no reply; records the session's speeds.
    QCoro::Task<Session> readSession(quint16 port);
    // One transfer: its detail (cached, else read and cached) and its figures. Failures of these reads
    // are absorbed: the item is built from what is known. Both reads throw TransportError when the reader
    // is destroyed while they wait.
    QCoro::Task<TransferItem> readTransfer(quint16 port, TorrentListEntry entry, QString defaultOutputFolder);

    // Appends a sample, except that a quiet engine adds no more zero samples once two in a row are
    // recorded; keeps the last kSpeedHistoryLimit samples.
    static void recordSpeedSample(QList<SpeedSample>& history, SpeedSample sample);
    // Whether the share-ratio rule asks for this transfer to be paused now.
    static bool hasReachedTargetRatio(const TransferItem& item, const EngineConfiguration& config);

    QHash<qint64, CachedTorrentDetail>& details() { return m_details; }
    const QHash<qint64, CachedTorrentDetail>& details() const { return m_details; }
    // Drop details after a change to the transfer (or to all of them). A detail read already under way
    // may have been answered from before the change, and is then not kept.
    void forgetDetail(qint64 engineID);
    void forgetAllDetails();
    const QList<SpeedSample>& speedHistory() const { return m_speedHistory; }

private:
    EngineApiClient& m_api;
    QHash<qint64, CachedTorrentDetail> m_details;
    quint64 m_detailsForgotten = 0;
    // Each transfer's item as last built, with what it was built from. Nearly every figures reply of an
    // idle session is the same bytes as the one before; its item is then the one before, with no parse.
    struct BuiltItem {
        QByteArray statsBody;
        CachedTorrentDetail detail;
        QString defaultOutputFolder;
        TransferItem item;
    };
    QHash<qint64, BuiltItem> m_builtItems;
    QList<SpeedSample> m_speedHistory;
    // The HTTP client resumes its waiting reads with a cancellation while its owner is being destroyed,
    // after this reader is already gone; a read holds a weak reference to this to know it must not
    // touch the reader again.
    std::shared_ptr<const char> m_lifetime = std::make_shared<const char>('\0');
};

} // namespace fernwake
