#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace fernwake {

// One release as the update manifest describes it. Only the manifest reader and the update check make
// these, so the field rules below hold without the initializer checking them.
struct AppReleaseInfo {
    // Trimmed, one leading "v"/"V" removed; always readable as a version. A "-" or "+" label stays.
    QString version;
    std::optional<std::int64_t> build;
    // The https address of the release's disk image.
    QUrl downloadURL;
    // The https address of the release's checksum file.
    std::optional<QUrl> sha256URL;
    // 64 characters 0-9 a-f when present.
    std::optional<QString> sha256;
    // Trimmed and never empty when present.
    std::optional<QString> releaseNotes;

    bool operator==(const AppReleaseInfo& other) const = default;
};

} // namespace fernwake
