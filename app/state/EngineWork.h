#pragma once

// The two small seams between the engine loop and the parts of the controller that act on the engine.
// EngineWork is what an add or a transfer action needs of the loop; TransferListing is what the loop
// needs of the transfer list it fills from each snapshot.

#include "engine/RqbitDaemonManager.h"
#include "model/EngineConfiguration.h"
#include "model/GlobalSessionStats.h"
#include "model/TransferItem.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace fernwake {

class EngineWork {
public:
    virtual ~EngineWork() = default;

    virtual RqbitDaemonManager& daemon() = 0;
    virtual const EngineConfiguration& config() const = 0;
    virtual const GlobalSessionStats& globalStats() const = 0;
    // Marks a user action that reaches the engine: it wakes, and snapshots begun before it are not applied.
    virtual void wakeEngine() = 0;
    // Adds and actions on their way to the engine; while any is, the idle test does not stop the engine.
    virtual std::shared_ptr<int> actionsInFlight() = 0;
    virtual QCoro::Task<void> refreshEngineSnapshot() = 0;
    // Awaits one engine request of a user action, counted in flight meanwhile; a failure becomes an error
    // toast. True when it succeeded and the caller, still alive, may go on.
    virtual QCoro::Task<bool> runEngineAction(std::function<QCoro::Task<void>()> request) = 0;
};

// Counts one add or action in flight for as long as it lives. The count is shared, so a task that ends
// after its controller is gone counts down harmlessly.
class InFlightCount {
public:
    explicit InFlightCount(std::shared_ptr<int> count)
        : m_count(std::move(count))
    {
        ++*m_count;
    }
    ~InFlightCount() { --*m_count; }
    InFlightCount(const InFlightCount&) = delete;
    InFlightCount& operator=(const InFlightCount&) = delete;

private:
    std::shared_ptr<int> m_count;
};

class TransferListing {
public:
    virtual ~TransferListing() = default;

    virtual const QList<TransferItem>& listedTransfers() const = 0;
    // Links with a pending row, not yet listed by the engine.
    virtual bool hasPendingRows() const = 0;
    // A transfer is open in the inspector: the engine must stay awake for its live figures.
    virtual bool isInspecting() const = 0;
    // Before each snapshot: where the companion player is installed now.
    virtual void refreshCompanionLocation() = 0;
    virtual void publishTransfers(const QList<TransferItem>& transfers) = 0;
    // The inspector closes on a transfer the engine no longer lists.
    virtual void dropInspectedUnlessListed(const QList<TransferItem>& transfers) = 0;
    // The saved settings' download folder becomes the add bar's folder.
    virtual void applySavedDownloadFolder(const QString& folder) = 0;
};

} // namespace fernwake
