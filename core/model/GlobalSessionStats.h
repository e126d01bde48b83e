#pragma once

#include "model/SpeedSample.h"

#include <QList>
#include <QString>

#include <optional>

namespace fernwake {

// The engine-wide figures of one poll. A default-made value is the offline value the application starts
// from: not online, no port, every figure 0, no history. Nothing is validated or limited.
struct GlobalSessionStats {
    bool isDaemonOnline = false;
    std::optional<quint16> apiPort;
    qint64 downloadSpeedBps = 0;
    qint64 uploadSpeedBps = 0;
    qint64 totalFetchedBytes = 0;
    qint64 totalUploadedBytes = 0;
    qint64 livePeers = 0;
    qint64 liveSeeders = 0;
    QList<SpeedSample> speedHistory; // oldest first
    // Where the engine moved an unreadable saved session at its start; it then started with no transfers.
    std::optional<QString> sessionSetAside;

    // Uploaded over fetched for the engine's run; 0 while nothing was fetched, no upper limit.
    double sessionRatio() const;

    // All fields, the history sample by sample, so a poll that only adds a sample is a new value.
    bool operator==(const GlobalSessionStats& other) const = default;
};

} // namespace fernwake
