#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace fernwake {

// A link the user has added and the engine has not accepted yet; identified by its id.
struct PendingMagnetItem {
    QUuid id;
    QString displayTitle;
    QString rawInput;
    QDateTime startedAt;

    bool operator==(const PendingMagnetItem& other) const = default;
};

} // namespace fernwake
