#pragma once

// Where the updater looks for releases. The application ships with the maker's service below; each value
// can be overridden in the settings under the member's name (a mirror, or a local server in tests).

#include <QString>
#include <QUrl>

class QSettings;

namespace fernwake {

struct UpdateEndpointSettings {
    // The maker's web service; "/api/health" answers with the release manifest.
    QString primaryManifestEndpoint = QStringLiteral("https://api.fernwake.app/api/health");
    // A second host of the same service, asked when the primary cannot be reached.
    QString fallbackManifestEndpoint = QStringLiteral("https://api-fallback.fernwake.app/api/health");
    // The release store's folder, without a trailing slash: "<base>/v<version>/Fernwake-<version>.dmg"
    // and "<base>/v<version>/SHA256SUMS.txt".
    QString releaseBucketBase = QStringLiteral("https://releases.fernwake.app");

    // The values stored under "primaryManifestEndpoint", "fallbackManifestEndpoint" and
    // "releaseBucketBase"; a missing or blank value keeps the default. Trailing slashes of the base are
    // dropped.
    static UpdateEndpointSettings fromSettings(const QSettings& settings);
    // The same, from the application's default settings.
    static UpdateEndpointSettings current();

    bool operator==(const UpdateEndpointSettings& other) const = default;
};

} // namespace fernwake
