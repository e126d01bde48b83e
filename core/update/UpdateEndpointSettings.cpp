/*
 * Starts from the built-in endpoints and lets stored settings replace them one by one, keyed by
 * member name.
 */
#include "update/UpdateEndpointSettings.h"

#include "model/StoredSetting.h"

#include <QSettings>

namespace fernwake {

UpdateEndpointSettings UpdateEndpointSettings::fromSettings(const QSettings& settings)
{
    UpdateEndpointSettings result;
    overrideFromSetting(settings, QStringLiteral("primaryManifestEndpoint"), result.primaryManifestEndpoint);
    overrideFromSetting(settings, QStringLiteral("fallbackManifestEndpoint"), result.fallbackManifestEndpoint);
    overrideFromSetting(settings, QStringLiteral("releaseBucketBase"), result.releaseBucketBase);
    // Runs on a default or stored base alike: "base//" becomes "base", and a value of slashes
    // alone ends empty, which stops the loop.
    while (result.releaseBucketBase.endsWith(QLatin1Char('/')))
        result.releaseBucketBase.chop(1);
    return result;
}

UpdateEndpointSettings UpdateEndpointSettings::current()
{
    const QSettings settings;
    return fromSettings(settings);
}

} // namespace fernwake
