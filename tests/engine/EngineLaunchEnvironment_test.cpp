/*
 * Checks what the engine is launched with: its argument list, its ports, its folders and trackers
 * file, and the path of its binary. The argument tests compare lists built from fixed ports and
 * paths, so only the configuration, the bound interface and the power state vary. The port tests
 * occupy real ports to steer the search, and so first look for a stretch that is free on this
 * machine. The remaining tests work on temporary folders, where a plain file in the way stands for
 * a folder that cannot be made.
 */
#include "engine/BinaryHelperLocator.h"
#include "engine/RqbitDaemonManager.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace fernwake;

namespace {

// The ports 5000 and 4248 and the /p and /d paths are fixed here and return in the expected lists
// below. By default no interface is bound and the machine is on mains power.
QStringList build(const EngineConfiguration& config, const std::optional<NetworkInterfaceOption>& bound = std::nullopt,
    bool lowPower = false)
{
    return RqbitDaemonManager::buildDaemonArguments(config, 5000, 4248, QStringLiteral("/p/default_trackers.txt"),
        QStringLiteral("/p"), QStringLiteral("/d"), bound, lowPower);
}

// Holds a TCP port on all addresses (as the peer-port probe binds) for the lifetime of the object.
class PortHolder {
public:
    // Taking the port can fail when another process has it, so callers that depend on it ask
    // bound() first. The port is free again once the object is destroyed.
    explicit PortHolder(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<quint16>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, 1) == 0;
    }
    ~PortHolder() { ::close(m_fd); }
    bool bound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
};

} // namespace

TEST(EngineArguments, DefaultsOnMainsPower)
{
    // The lists are compared in order: general options come before "server start", the session
    // options after it, and the download folder last. Empty settings, such as the watch folder
    // here, leave no option behind.
    EngineConfiguration config;
    const QStringList expected{"-v", "error", "--worker-threads", "3", "--max-blocking-threads", "3",
        "--concurrent-init-limit", "2", "--disable-dht-persistence", "--trackers-filename", "/p/default_trackers.txt",
        "--http-api-listen-addr", "127.0.0.1:5000", "--listen-port", "4248", "--experimental-enable-utp-listen",
        "server", "start", "--persistence-location", "/p", "--fastresume", "/d"};
    EXPECT_EQ(build(config), expected);
}

TEST(EngineArguments, EveryOptionInItsPlace)
{
    EngineConfiguration config;
    config.enableDHT = false;
    config.enableUPnP = false;
    config.enableUTP = false;
    // Limits are turned from KB into bytes with 1024: 100 becomes 102400 and 7 becomes 7168.
    config.downloadLimitKBps = 100;
    config.uploadLimitKBps = 7;
    config.bindNetworkInterface = "wg0";
    config.socks5ProxyURL = "socks5://u:p@127.0.0.1:1080";
    config.blocklistURL = "file:///tmp/list.txt";
    config.watchFolder = "/w";
    // The configuration holds only the interface's name, while its address comes from this option.
    // An IPv4 address adds both --listen-ip and --ipv4-only.
    const NetworkInterfaceOption wg0{"wg0", "10.2.0.2", QStringLiteral("10.2.0.2"), true};
    const QStringList expected{"-v", "error", "--worker-threads", "2", "--max-blocking-threads", "2",
        "--concurrent-init-limit", "2", "--disable-dht-persistence", "--trackers-filename", "/p/default_trackers.txt",
        "--http-api-listen-addr", "127.0.0.1:5000", "--listen-port", "4248", "--disable-dht",
        "--disable-upnp-port-forward", "--disable-lsd", "--ratelimit-download", "102400", "--ratelimit-upload", "7168",
        "--bind-device", "wg0", "--listen-ip", "10.2.0.2", "--ipv4-only", "--socks-url", "socks5://u:p@127.0.0.1:1080",
        "--blocklist-url", "file:///tmp/list.txt", "server", "start", "--persistence-location", "/p", "--fastresume",
        "--watch-folder", "/w", "/d"};
    // Low power lowers the worker and blocking threads from 3 to 2, while the concurrent-init
    // limit stays at 2.
    EXPECT_EQ(build(config, wg0, true), expected);
}

TEST(EngineArguments, BindingAndPowerRules)
{
    EngineConfiguration bound;
    bound.bindNetworkInterface = "tun0";
    // A bound interface turns off port mapping and local discovery even on mains power with UPnP on; an
    // IPv6-only interface gets no listen address.
    const NetworkInterfaceOption v6only{"tun0", "fd00::2", std::nullopt, true};
    const QStringList v6 = build(bound, v6only);
    EXPECT_TRUE(v6.contains("--disable-upnp-port-forward"));
    EXPECT_TRUE(v6.contains("--disable-lsd"));
    EXPECT_TRUE(v6.contains("--bind-device"));
    EXPECT_FALSE(v6.contains("--listen-ip"));
    EXPECT_FALSE(v6.contains("--ipv4-only"));
    // An IPv4 address that is present but empty must count as none, or the engine would get
    // --listen-ip with an empty value.
    const NetworkInterfaceOption emptyV4{"tun0", "fd00::2", QString(), true};
    EXPECT_FALSE(build(bound, emptyV4).contains("--listen-ip"));

    EngineConfiguration battery;
    battery.enableUPnP = false;
    const QStringList onBattery = build(battery, std::nullopt, true);
    // Skips "-v" and "error" and takes the next four entries, which are the two thread options
    // with their values.
    EXPECT_EQ(onBattery.mid(2, 4), (QStringList{"--worker-threads", "2", "--max-blocking-threads", "2"}));
    EXPECT_TRUE(onBattery.contains("--disable-upnp-port-forward"));
    EXPECT_TRUE(onBattery.contains("--disable-lsd"));
    EXPECT_FALSE(onBattery.contains("--bind-device"));

    EngineConfiguration limits;
    // Zero means no limit, so the option is left out. The largest qint64 times 1024 would
    // overflow, so the result is held at the maximum instead of wrapping round.
    limits.downloadLimitKBps = 0;
    limits.uploadLimitKBps = std::numeric_limits<qint64>::max();
    const QStringList huge = build(limits);
    EXPECT_FALSE(huge.contains("--ratelimit-download"));
    const qsizetype at = huge.indexOf("--ratelimit-upload");
    ASSERT_GE(at, 0);
    EXPECT_EQ(huge.at(at + 1), QString::number(std::numeric_limits<qint64>::max()));
}

TEST(EnginePorts, LoopbackPortIsFreeAndPeerPortSearchStaysInWindow)
{
    const quint16 api = RqbitDaemonManager::allocateLoopbackPort();
    EXPECT_NE(api, 0);
    EXPECT_NE(api, RqbitDaemonManager::kFallbackAPIPort);

    // Find a run of 22 free ports to play with, below the kernel's ephemeral range, where outgoing
    // connections of tests running alongside never land, and above the ports the shared free-port helper
    // draws from (12000 to 32000, plus the engine's 20-port search), which other tests bind meanwhile.
    int base = 0;
    const int start = fernwake::testing::freeLoopbackPort();
    constexpr int kLowest = 32100;
    // This gives 619 possible starts, 32100 to 32718, so the highest port touched is 32718 + 21 =
    // 32739. Steps of 97 share no factor with 619, so the 200 tries land on 200 different starts.
    constexpr int kWindows = 32740 - kLowest - 21;
    for (int step = 0; step < 200 && base == 0; ++step) {
        const int candidate = kLowest + (start + step * 97) % kWindows;
        bool allFree = true;
        // The function under test serves as the probe: it returns the port it was given only if
        // that port is free or its whole window is taken. The run has 22 ports, one more than the
        // search tries.
        for (int p = candidate; p <= candidate + 21 && allFree; ++p)
            allFree = RqbitDaemonManager::resolveAvailableListenPort(p) == p;
        if (allFree)
            base = candidate;
    }
    ASSERT_NE(base, 0);
    EXPECT_EQ(RqbitDaemonManager::resolveAvailableListenPort(base), base);
    {
        // The inner block frees this port at its end, before the next block takes the whole
        // window.
        PortHolder first(base);
        ASSERT_TRUE(first.bound());
        EXPECT_EQ(RqbitDaemonManager::resolveAvailableListenPort(base), base + 1);
    }
    {
        // Held by pointer because a PortHolder copied as the vector grows would close its
        // descriptor twice.
        std::vector<std::unique_ptr<PortHolder>> holders;
        // Takes base to base + 20 and leaves base + 21 free, so a search that went one port too
        // far would return that one and fail the check.
        for (int p = base; p <= base + 20; ++p)
            holders.push_back(std::make_unique<PortHolder>(p));
        // All 21 candidates taken: the preferred port is still what the engine is given.
        EXPECT_EQ(RqbitDaemonManager::resolveAvailableListenPort(base), base);
    }
}

TEST(EnginePorts, WindowNeverPasses65530)
{
    PortHolder top(65535);
    if (!top.bound())
        GTEST_SKIP() << "port 65535 is in use on this machine";
    // Tried alone: taken, so the preferred port comes back rather than a port past the window.
    EXPECT_EQ(RqbitDaemonManager::resolveAvailableListenPort(65535), 65535);
    // With 65530 taken, the next port would already lie past the window, so the preferred one
    // comes back. When another process holds 65530 this part is passed over.
    PortHolder at65530(65530);
    if (at65530.bound()) {
        EXPECT_EQ(RqbitDaemonManager::resolveAvailableListenPort(65530), 65530);
    }
}

TEST(EngineLaunchEnvironment, FoldersAndTrackersFile)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    EngineConfiguration config;
    // Two levels are missing here, so the parent folder has to be created as well.
    config.defaultDownloadFolder = temp.filePath("downloads/nested");
    config.watchFolder = temp.filePath("blocker/watch");
    QFile blocker(temp.filePath("blocker"));
    // Opening for writing creates the empty file. It has to exist before the launch is prepared,
    // because it is what blocks the watch folder.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QString persistence = temp.filePath("support/Fernwake/rqbit-session");
    QFile stale(persistence + "/default_trackers.txt");
    ASSERT_TRUE(QDir().mkpath(persistence));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // Longer than the new contents, so a rewrite that did not truncate the file would leave a tail
    // for the exact comparison below to catch.
    stale.write("old contents that are longer than the new ones will ever be ...........................\n");
    stale.close();

    // The watch folder cannot be made (a file stands in its way): ignored.
    const QString trackers = RqbitDaemonManager::prepareLaunchEnvironment(
        config, persistence, {"udp://a:1/announce", "http://b:2/announce"});
    EXPECT_EQ(trackers, persistence + "/default_trackers.txt");
    EXPECT_TRUE(QFileInfo(config.defaultDownloadFolder).isDir());
    QFile written(trackers);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // One tracker per line, with a line break after the last one too.
    EXPECT_EQ(written.readAll(), QByteArray("udp://a:1/announce\nhttp://b:2/announce\n"));

    // The download folder cannot be made: the file system's error ends the launch.
    config.defaultDownloadFolder = temp.filePath("blocker/downloads");
    // The same obstacle that was ignored for the watch folder is fatal for the download folder.
    // The error must name the path so that the user can tell which folder failed.
    try {
        RqbitDaemonManager::prepareLaunchEnvironment(config, persistence, {});
        FAIL() << "expected a file-system error";
    } catch (const FileSystemError& error) {
        EXPECT_TRUE(error.description().contains("blocker/downloads")) << error.what();
    }
}

TEST(EngineLaunchEnvironment, DefaultTrackersAndFolder)
{
    const QStringList& trackers = RqbitDaemonManager::defaultBootstrapTrackers();
    // Stops on a wrong count, since the loop below reads indexes 0 to 6. The first five are UDP
    // and the last two HTTP.
    ASSERT_EQ(trackers.size(), 7);
    for (int i = 0; i < 7; ++i) {
        const QUrl url(trackers.at(i));
        EXPECT_EQ(url.scheme(), i < 5 ? "udp" : "http") << trackers.at(i).toStdString();
        // QUrl::port() gives -1 when the address names no port, so this demands an explicit one.
        EXPECT_GT(url.port(), 0);
        EXPECT_EQ(url.path(), "/announce");
    }
    EXPECT_TRUE(RqbitDaemonManager::defaultPersistenceDirectory().endsWith("/Fernwake/rqbit-session"));
    // Building a manager only remembers the path. The folder is made when a launch is prepared,
    // not here.
    RqbitDaemonManager manager(QStringLiteral("/nonexistent/session"));
    EXPECT_EQ(manager.persistenceDirectory(), "/nonexistent/session");
    EXPECT_FALSE(QFileInfo::exists("/nonexistent/session"));
}

TEST(BinaryHelperLocator, BundledEngineFirstThenDevelopmentLocations)
{
    // The bundled engine is looked for beside the program's bin folder, and /opt/Vendor lies two
    // levels above bin. The source folder's own places follow, with the system-wide path last.
    const QStringList candidates = BinaryHelperLocator::candidatePaths("/opt/Fernwake.app/bin", "/home/u/src");
    ASSERT_EQ(candidates.size(), 6);
    EXPECT_EQ(candidates.at(0), "/opt/Fernwake.app/helpers/rqbit");
    EXPECT_TRUE(candidates.at(1).startsWith("/opt/Vendor/rqbit-"));
    EXPECT_TRUE(candidates.at(2).startsWith("/home/u/src/Vendor/rqbit-"));
    EXPECT_TRUE(candidates.at(3).startsWith("/home/u/src/linux/Vendor/rqbit-"));
    EXPECT_EQ(candidates.at(5), "/usr/local/bin/rqbit");

    QTemporaryDir temp;
    const QString plain = temp.filePath("plain");
    const QString executable = temp.filePath("exec");
    for (const QString& path : {plain, executable}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Opening the files gave neither of them execute permission, so this alone sets the two apart.
    QFile(executable).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QDir().mkpath(temp.filePath("folder"));
    // The winner stands last, so the missing file, the plain file and the folder must each be
    // passed over. The folder matters because folders normally carry the execute bit too.
    EXPECT_EQ(
        BinaryHelperLocator::firstExecutable({temp.filePath("missing"), plain, temp.filePath("folder"), executable}),
        executable);
    EXPECT_EQ(BinaryHelperLocator::firstExecutable({plain}), std::nullopt);
}
