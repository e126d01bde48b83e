#pragma once

#include <QtGlobal>

namespace fernwake {

// One point of the engine-wide speed history that the screens draw as a sparkline.
struct SpeedSample {
    qint64 downloadBps = 0;
    qint64 uploadBps = 0;

    bool operator==(const SpeedSample& other) const = default;
};

} // namespace fernwake
