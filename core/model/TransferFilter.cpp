/*
 * Puts one question per filter chip to the transfer's phase or derived members; a value that
 * matches no case admits the transfer, so it stays in the list.
 */
#include "model/TransferFilter.h"

#include "model/TransferItem.h"

namespace fernwake {

bool TransferFilter::admits(const TransferItem& transfer) const
{
    switch (value()) {
    case all:
        return true;
    case downloading:
        return transfer.phase.isActivelyDownloading();
    case seeding:
        return transfer.phase == TransferPhase::seeding;
    case completed:
        return transfer.isFinished();
    case paused:
        return transfer.phase == TransferPhase::paused;
    case streamReady:
        return transfer.canWatchInGlowreel();
    }
    return true;
}

} // namespace fernwake
