#pragma once

// The filter chips of the transfer list. Its value is its label; allCases() is the order of the chips.

#include "model/TextEnum.h"

namespace fernwake {

struct TransferItem;

struct TransferFilterCases {
    enum Value { all, downloading, seeding, completed, paused, streamReady };
    static constexpr const char* texts[] = {"All", "Downloading", "Seeding", "Completed", "Paused", "Stream-Ready"};
};

class TransferFilter : public TextEnum<TransferFilter, TransferFilterCases> {
public:
    using TextEnum::TextEnum;

    // Whether the chip lets this transfer through: downloading admits connecting and downloading
    // transfers, completed every finished one (seeding ones too), stream-ready those that can be watched.
    bool admits(const TransferItem& transfer) const;
};

} // namespace fernwake
