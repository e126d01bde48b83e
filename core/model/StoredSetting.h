#pragma once

#include <QString>

class QSettings;

namespace fernwake {

// Replaces `value` with the text stored under `key`, trimmed; a missing or blank entry keeps `value`.
void overrideFromSetting(const QSettings& settings, const QString& key, QString& value);

} // namespace fernwake
