#pragma once

// A transfer's state. Its value is its display text.

#include "model/TextEnum.h"

namespace fernwake {

struct TransferPhaseCases {
    enum Value { initializing, downloading, seeding, paused, completed, failed };
    static constexpr const char* texts[] = {"Connecting", "Downloading", "Seeding", "Paused", "Completed", "Error"};
};

class TransferPhase : public TextEnum<TransferPhase, TransferPhaseCases> {
public:
    using TextEnum::TextEnum;

    // Connecting, downloading or seeding.
    constexpr bool isActiveTransfer() const noexcept
    {
        return value() == initializing || value() == downloading || value() == seeding;
    }
    // Connecting or downloading.
    constexpr bool isActivelyDownloading() const noexcept { return value() == initializing || value() == downloading; }
};

} // namespace fernwake
