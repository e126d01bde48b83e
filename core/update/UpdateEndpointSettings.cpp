#include "update/UpdateEndpointSettings.h"

#include <QSettings>

namespace fernwake {

namespace {

void overrideFrom(const QSettings& settings, const QString& key, QString& value)
{
    const QString stored = settings.value(key).toString().trimmed();
    if (!stored.isEmpty())
        value = stored;
}

} // namespace

UpdateEndpointSettings UpdateEndpointSettings::fromSettings(const QSettings& settings)
{
    UpdateEndpointSettings result;
    overrideFrom(settings, QStringLiteral("primaryManifestEndpoint"), result.primaryManifestEndpoint);
    overrideFrom(settings, QStringLiteral("fallbackManifestEndpoint"), result.fallbackManifestEndpoint);
    overrideFrom(settings, QStringLiteral("releaseBucketBase"), result.releaseBucketBase);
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
