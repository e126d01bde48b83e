#pragma once

// The inbox of links a later start of the application handed over: each is on disk before the later
// start is answered, and leaves the inbox only once it is with the engine, in the rules, or refused, so
// a crash in between loses none.

#include "state/AppClock.h"
#include "state/DurableSaves.h"
#include "state/EngineLoop.h"
#include "state/TransfersController.h"
#include "state/UserDefaultsStore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace fernwake {

class HandoffInbox : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kInboxKey = "fernwake.handoffInbox.v1";
    using Entry = QPair<QUuid, QUrl>;

    // `openLink` handles one link as if it were opened with the application.
    HandoffInbox(std::shared_ptr<UserDefaultsStore> defaults, DurableSaves& saves, EngineLoop& engine,
        TransfersController& transfers, std::function<void(const QUrl&)> openLink, CancellationToken teardown,
        QObject* parent = nullptr);

    // The entries an earlier run kept, read at start.
    void restore(QList<Entry> entries) { m_entries = std::move(entries); }
    const QList<Entry>& entries() const { return m_entries; }
    // Keeps the links on disk, then (unless the engine is held) handles them; false when they could not
    // be kept, and nothing is handled then.
    bool receive(const QList<QUrl>& urls);
    // Handles what the inbox holds, unless the engine is held.
    void resume();
    // From now on nothing leaves the inbox: what is still on its way is for the next start.
    void keepForNextStart() { m_keep = true; }

private:
    QCoro::Task<void> run(QList<Entry> entries);
    void store();
    void forget(const QUuid& entry);
    void forgetPending(const QUuid& pendingID);

    std::shared_ptr<UserDefaultsStore> m_defaults;
    DurableSaves& m_saves;
    EngineLoop& m_engine;
    TransfersController& m_transfers;
    std::function<void(const QUrl&)> m_openLink;
    CancellationToken m_teardown;
    QList<Entry> m_entries;
    // Pending rows of handed-over links, to the inbox entries they came from.
    QHash<QUuid, QUuid> m_byPending;
    bool m_keep = false;
};

} // namespace fernwake
