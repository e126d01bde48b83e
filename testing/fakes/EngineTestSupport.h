#pragma once

#include "model/EngineConfiguration.h"

#include "harness/RunTask.h"

#include <QString>

namespace fernwake::testing {

// Settings that keep an engine on this machine: no DHT, no UPnP, downloads in the given folder.
inline EngineConfiguration localConfiguration(const QString& downloadFolder)
{
    EngineConfiguration config;
    config.defaultDownloadFolder = downloadFolder;
    config.enableDHT = false;
    config.enableUPnP = false;
    config.enableUTP = false;
    return config;
}

} // namespace fernwake::testing
