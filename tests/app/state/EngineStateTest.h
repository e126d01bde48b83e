#pragma once

// The fixture of tests that drive the controller over the real bundled engine: settings stored for a
// loopback engine, an empty download folder, and .torrent files whose data is already in it, so they
// check and seed.

#include "app/state/StateTestSupport.h"

#include "fakes/TorrentMaker.h"

#include <QDir>

#include <gtest/gtest.h>

namespace fernwake::testing {

class EngineStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bundledEngineBuilt())
            GTEST_SKIP() << "the bundled engine is not built";
        config = h.baseConfig();
        h.storeConfig(config);
        downloads = config.defaultDownloadFolder;
        QDir().mkpath(downloads);
    }

    // A .torrent whose data is already in the download folder: it checks and seeds.
    QString seededTorrent(const QString& name, const QList<TorrentFileSpec>& files)
    {
        writeTorrentData(torrentFolder(downloads, name, files), files);
        const QString path = h.temp.filePath(name + ".torrent");
        EXPECT_TRUE(writeBytes(path, makeTorrent(name, files)));
        return path;
    }

    ControllerHarness h{controllerTestSetup()};
    EngineConfiguration config;
    QString downloads;
};

} // namespace fernwake::testing
