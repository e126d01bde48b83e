/*
 * Derives the share ratio from the two byte totals.
 */
#include "model/GlobalSessionStats.h"

namespace fernwake {

double GlobalSessionStats::sessionRatio() const
{
    if (totalFetchedBytes <= 0)
        return 0.0;
    // Converting before dividing keeps the fraction: 512 over 1024 gives 0.5, not 0.
    return static_cast<double>(totalUploadedBytes) / static_cast<double>(totalFetchedBytes);
}

} // namespace fernwake
