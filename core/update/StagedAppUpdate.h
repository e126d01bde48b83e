#pragma once

#include "update/AppReleaseInfo.h"

#include <QUrl>

namespace fernwake {

// A release that was downloaded, verified and copied out of its disk image. The three addresses are
// file addresses inside one staging folder, which only the swap script removes.
struct StagedAppUpdate {
    AppReleaseInfo release;
    // "Fernwake.app" inside the staging folder.
    QUrl stagedAppURL;
    // The downloaded disk image inside the staging folder.
    QUrl dmgURL;
    QUrl stagingDirectory;

    bool operator==(const StagedAppUpdate& other) const = default;
};

} // namespace fernwake
