/*
 * Overlays one stored setting on text the caller has already set, changing it in place.
 */
#include "model/StoredSetting.h"

#include <QSettings>

namespace fernwake {

void overrideFromSetting(const QSettings& settings, const QString& key, QString& value)
{
    const QString stored = settings.value(key).toString().trimmed();
    if (!stored.isEmpty())
        value = stored;
}

} // namespace fernwake
