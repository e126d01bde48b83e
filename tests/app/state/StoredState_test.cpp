// What the user stored survives the faults a real machine has: a damaged settings file (a table of
// damages, each with what the user sees, what is kept and what is on disk after the next change), a
// full disk and a read-only folder (a private tmpfs in a private mount namespace), and a crash right
// after a later start's links were answered.

#include "StateTestSupport.h"

#include "model/JsonCoding.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

constexpr const char* kInside = "FERNWAKE_STORED_STATE_INSIDE";

QByteArray ruleJSON(const QString& id, const QString& name)
{
    return QJsonDocument(
        QJsonObject{{"id", id}, {"name", name}, {"feedURL", "https://feeds.example/" + name}, {"isEnabled", true},
            {"resolutionFilter", "1080p"}, {"requireHEVC", false}, {"requireMultiOrDualSub", false},
            {"includeKeywords", "show"}, {"excludeKeywords", ""}, {"destinationFolder", "/tmp/x"},
            {"streamReadyPriority", true}, {"seenKeys", QJsonArray{"a"}}, {"lastMatchedCount", 2}})
        .toJson(QJsonDocument::Compact);
}

const QString kFirstRule = QStringLiteral("6F0B1C1E-35D2-4F27-9C54-2B6E2C3C8E11");
const QString kSecondRule = QStringLiteral("7A1C2D3E-35D2-4F27-9C54-2B6E2C3C8E12");

EngineConfiguration userConfig()
{
    EngineConfiguration config;
    config.bindNetworkInterface = QStringLiteral("lo");
    config.listenPort = 5000;
    config.enableDHT = false;
    return config;
}

// The store as a user's run leaves it: settings bound to an interface, two rules, the compact sidebar. Written by
// the store itself, so its last good copy lies beside it.
QByteArray writeUserStore(const QString& path, const QByteArray& rules = {})
{
    UserDefaultsStore store(path);
    store.setData(QString::fromLatin1(AppStateKeys::engineConfig),
        QJsonDocument(userConfig().toJson()).toJson(QJsonDocument::Compact));
    store.setData(QString::fromLatin1(AppStateKeys::rssRules),
        rules.isEmpty() ? "[" + ruleJSON(kFirstRule, "One") + "," + ruleJSON(kSecondRule, "Two") + "]" : rules);
    store.setString(QString::fromLatin1(AppStateKeys::sidebarMode), QStringLiteral("compact"));
    store.flush();
    return readFile(path);
}

void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

bool isFifo(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

std::optional<EngineConfiguration> storedConfig(const QString& path)
{
    UserDefaultsStore store(path);
    const auto data = store.data(QString::fromLatin1(AppStateKeys::engineConfig));
    if (!data || store.loadReport().damaged)
        return std::nullopt;
    return EngineConfiguration::fromJson(json::parseObject(*data));
}

bool sawErrorContaining(const ControllerHarness& h, const QString& text)
{
    return std::any_of(h.toasts.begin(), h.toasts.end(),
        [&text](const RecordedToast& t) { return t.isError && t.message.contains(text); });
}

} // namespace

TEST(StoredState, DamagedSettingsFilesAreReportedKeptAndRecovered)
{
    enum class Outcome { restored, engineHeld, recordDropped };
    struct Case {
        const char* name;
        // Damages the file the user's run left; good is what it held.
        std::function<void(const QString& path, const QByteArray& good)> damage;
        bool keepLastGood;
        Outcome outcome;
    };
    const QList<Case> cases{
        {"truncated", [](const QString& p, const QByteArray& good) { writeRaw(p, good.left(good.size() / 2)); }, true,
            Outcome::restored},
        {"garbage",
            [](const QString& p, const QByteArray&) { writeRaw(p, QByteArray("\x89PNG\r\n\x1a\n\xff\xfe", 10)); }, true,
            Outcome::restored},
        {"a top-level array", [](const QString& p, const QByteArray&) { writeRaw(p, "[1,2,3]"); }, true,
            Outcome::restored},
        {"empty", [](const QString& p, const QByteArray&) { writeRaw(p, ""); }, true, Outcome::restored},
        {"over the cap",
            [](const QString& p, const QByteArray& good) {
                writeRaw(p, good);
                QFile file(p);
                ASSERT_TRUE(file.resize(UserDefaultsStore::kMaximumFileBytes + 1)); // sparse
            },
            true, Outcome::restored},
        {"unreadable: a FIFO that would block",
            [](const QString& p, const QByteArray&) {
                QFile::remove(p);
                ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
            },
            true, Outcome::restored},
        {"one key of the wrong type",
            [](const QString& p, const QByteArray& good) {
                QJsonObject root = QJsonDocument::fromJson(good).object();
                root.insert(AppStateKeys::engineConfig, QJsonObject{{"kind", "string"}, {"value", 5000}});
                writeRaw(p, QJsonDocument(root).toJson());
            },
            true, Outcome::restored},
        {"a symlink elsewhere, to a device",
            [](const QString& p, const QByteArray&) {
                QFile::remove(p);
                ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), p));
            },
            true, Outcome::restored},
        {"truncated with no last good copy",
            [](const QString& p, const QByteArray& good) {
                writeRaw(p, good.left(good.size() / 2));
                QFile::remove(UserDefaultsStore::lastGoodPath(p));
            },
            false, Outcome::engineHeld},
        {"one rule record damaged",
            [](const QString& p, const QByteArray&) {
                QFile::remove(p);
                QFile::remove(UserDefaultsStore::lastGoodPath(p));
                writeUserStore(p, "[" + ruleJSON(kFirstRule, "One") + "," + ruleJSON("not-a-uuid", "Bad") + "]");
            },
            false, Outcome::recordDropped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h{controllerTestSetup()};
        const QString path = h.store->filePath();
        const QByteArray good = writeUserStore(path);
        c.damage(path, good);
        struct stat before { };
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &before), 0);
        const QByteArray damagedBytes =
            QFileInfo(path).isFile() && before.st_size < 1024L * 1024 ? readFile(path) : QByteArray();

        h.store = std::make_shared<UserDefaultsStore>(path);
        AppState& s = h.start(ControllerHarness::Engine::missing);
        const QString keptAside = h.store->loadReport().keptAsidePath;

        // What the user sees: one error toast that says what happened and where the file is kept.
        ASSERT_TRUE(waitUntil([&] { return !h.toasts.isEmpty(); }));
        EXPECT_TRUE(h.toasts.front().isError);
        EXPECT_FALSE(s.startupStoreReport().isEmpty());
        switch (c.outcome) {
        case Outcome::restored:
            EXPECT_EQ(s.config(), userConfig()) << "the interface binding comes back from the last good copy";
            EXPECT_EQ(s.rssRules().size(), 2);
            EXPECT_EQ(s.sidebarMode(), SidebarDisplayMode::compact);
            EXPECT_FALSE(s.isEngineHeldForSettings());
            EXPECT_TRUE(h.toasts.front().message.contains(keptAside)) << h.toasts.front().message;
            break;
        case Outcome::engineHeld:
            EXPECT_TRUE(s.isEngineHeldForSettings());
            EXPECT_EQ(s.selectedSection(), AppSection::settings);
            ASSERT_TRUE(s.daemonErrorMessage());
            EXPECT_TRUE(s.daemonErrorMessage()->startsWith("The saved engine settings could not be read"));
            break;
        case Outcome::recordDropped:
            ASSERT_EQ(s.rssRules().size(), 1);
            EXPECT_EQ(s.rssRules().front().name, "One");
            EXPECT_EQ(s.config(), userConfig());
            break;
        }
        // What is kept: the file as it was, beside it, before anything replaced it.
        ASSERT_FALSE(keptAside.isEmpty());
        struct stat kept { };
        ASSERT_EQ(::lstat(QFile::encodeName(keptAside).constData(), &kept), 0);
        EXPECT_EQ(kept.st_ino, before.st_ino) << "the same file, not a copy that may differ";

        // The next ordinary change writes a sound file; the damaged one is still there, byte for byte.
        s.setSortOrder(TransferSortOrder::size);
        if (c.outcome == Outcome::recordDropped)
            s.persistRSSRules();
        h.store->flush();
        ASSERT_TRUE(h.store->lastWriteSucceeded());
        EXPECT_EQ(kept.st_size, before.st_size);
        if (!damagedBytes.isEmpty()) {
            EXPECT_EQ(readFile(keptAside), damagedBytes);
        }
        if (S_ISFIFO(before.st_mode)) {
            EXPECT_TRUE(isFifo(keptAside));
        }
        EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        if (c.outcome != Outcome::engineHeld) {
            EXPECT_EQ(storedConfig(path), userConfig()) << "the next start reads the user's settings again";
        }

        if (c.outcome == Outcome::engineHeld) {
            // An add asks for an engine on demand: it fails with the reason instead of launching one on
            // defaults (a launch here would say the engine is missing).
            s.submitInlineMagnetOrURL(QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"));
            ASSERT_TRUE(waitUntil([&] { return s.pendingMagnets().isEmpty() && s.pendingMagnetTaskCount() == 0; }));
            EXPECT_TRUE(std::any_of(h.toasts.cbegin(), h.toasts.cend(), [](const auto& toast) {
                return toast.isError && toast.message.startsWith("The saved engine settings could not be read");
            })) << "the add says why it did not run";
            // Saving the settings lets the engine start; here the engine is missing, which the poll says.
            run(s.saveAndApplyConfiguration(userConfig()));
            EXPECT_FALSE(s.isEngineHeldForSettings());
            h.snapshot();
            EXPECT_EQ(s.daemonErrorMessage(), TorrentDaemonError::helperBinaryMissing().description());
            h.store->flush();
            EXPECT_EQ(storedConfig(path), userConfig());
        }
    }
}

TEST(StoredState, ASymlinkToTheUsersOwnFileIsReadAndNeverWrittenThrough)
{
    ControllerHarness h{controllerTestSetup()};
    const QString path = h.store->filePath();
    const QString elsewhere = h.temp.filePath("dotfiles/defaults.json");
    QDir().mkpath(QFileInfo(elsewhere).absolutePath());
    const QByteArray good = writeUserStore(elsewhere);
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(QFile::link(elsewhere, path));
    h.store = std::make_shared<UserDefaultsStore>(path);
    AppState& s = h.start(ControllerHarness::Engine::missing);
    EXPECT_EQ(s.config(), userConfig());
    EXPECT_TRUE(s.startupStoreReport().isEmpty()) << s.startupStoreReport();
    s.setSortOrder(TransferSortOrder::name);
    h.store->flush();
    EXPECT_EQ(readFile(elsewhere), good);
    EXPECT_EQ(storedConfig(path), userConfig());
}

TEST(StoredState, HandedOverLinksAreOnDiskBeforeTheyAreAnsweredAndComeBackAfterACrash)
{
    ControllerHarness h{controllerTestSetup()};
    AppState& s = h.start(ControllerHarness::Engine::missing);
    QList<QUrl> links;
    for (int i = 0; i < 200; ++i) {
        links.append(QUrl(QStringLiteral("magnet:?xt=urn:btih:%1&dn=Link%2")
                              .arg(QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0')))
                              .arg(i)));
    }
    ASSERT_TRUE(s.receiveHandedOverLinks(links));
    // Killed right after the answer: what is on disk now is what a restart finds.
    const QString crashed = h.temp.filePath("crashed/defaults.json");
    QDir().mkpath(QFileInfo(crashed).absolutePath());
    ASSERT_TRUE(QFile::copy(h.store->filePath(), crashed));
    EXPECT_EQ(s.pendingMagnets().size(), 200);

    ControllerHarness restarted{controllerTestSetup()};
    restarted.store = std::make_shared<UserDefaultsStore>(crashed);
    AppState& again = restarted.start(ControllerHarness::Engine::missing);
    again.resumeHandedOverLinks();
    ASSERT_EQ(again.pendingMagnets().size(), 200);
    EXPECT_EQ(again.pendingMagnets().back().displayTitle, "Link0");
    // Each link leaves the inbox once its add has ended (here: refused, no engine).
    ASSERT_TRUE(waitUntil([&] { return again.pendingMagnets().isEmpty(); }));
    restarted.store->flush();
    EXPECT_FALSE(UserDefaultsStore(crashed).contains(QString::fromLatin1(AppStateKeys::handoffInbox)));
}

TEST(StoredState, LinksHandedOverWhileTheEngineIsHeldWaitForTheSavedSettings)
{
    ControllerHarness h{controllerTestSetup()};
    const QString path = h.store->filePath();
    const QByteArray good = writeUserStore(path);
    writeRaw(path, good.left(good.size() / 2));
    QFile::remove(UserDefaultsStore::lastGoodPath(path));
    h.store = std::make_shared<UserDefaultsStore>(path);
    AppState& s = h.start(ControllerHarness::Engine::missing);
    ASSERT_TRUE(s.isEngineHeldForSettings());
    const QString inboxKey = QString::fromLatin1(AppStateKeys::handoffInbox);

    // Answered "ok" means kept: while the engine is held the link may neither run nor be dropped.
    ASSERT_TRUE(s.receiveHandedOverLinks(
        {QUrl(QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Kept"))}));
    s.resumeHandedOverLinks();
    ASSERT_TRUE(waitUntil([&] { return s.pendingMagnets().isEmpty() && s.pendingMagnetTaskCount() == 0; }));
    h.store->flush();
    EXPECT_TRUE(UserDefaultsStore(path).contains(inboxKey)) << "the handed-over link was dropped";

    // Once the user saved, the link is added (and ends here, the engine being missing).
    run(s.saveAndApplyConfiguration(userConfig()));
    ASSERT_FALSE(s.isEngineHeldForSettings());
    ASSERT_TRUE(waitUntil([&] { return !h.store->contains(inboxKey) && s.pendingMagnets().isEmpty(); }));
    h.store->flush();
    EXPECT_FALSE(UserDefaultsStore(path).contains(inboxKey));
}

// In a private mount namespace: the config folder is a small tmpfs, filled, then read-only.
TEST(StoredStateInside, FullDiskAndReadOnlyFolderNeverReportASaveAsDone)
{
    if (qEnvironmentVariableIsEmpty(kInside))
        GTEST_SKIP() << "runs inside a private mount namespace only";
    ControllerHarness h{controllerTestSetup()};
    const QString path = h.store->filePath();
    const QString folder = QFileInfo(path).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray mountPoint = QFile::encodeName(folder);
    ASSERT_EQ(::mount("fw-test", mountPoint.constData(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
    const QByteArray good = writeUserStore(path);
    h.store = std::make_shared<UserDefaultsStore>(path);
    AppState& s = h.start(ControllerHarness::Engine::missing);
    {
        QFile filler(folder + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) { }
    }

    // One sidebar toggle on a full disk: the file stays whole, the user is told where.
    s.setSortOrder(TransferSortOrder::size);
    h.store->flush();
    EXPECT_FALSE(h.store->lastWriteSucceeded());
    EXPECT_EQ(readFile(path), good);
    ASSERT_TRUE(waitUntil([&] { return sawErrorContaining(h, folder); }));

    EngineConfiguration changed = userConfig();
    changed.targetSeedRatio = 3.0; // no restart: the save ends with its confirmation
    run(s.saveAndApplyConfiguration(changed));
    EXPECT_FALSE(h.sawToast("Settings saved."));
    s.updateRSSRuleKeywords(s.rssRules().front().id, "new", "");
    EXPECT_FALSE(h.sawToast(QStringLiteral("Updated rule for \u201COne\u201D.")));
    EXPECT_EQ(readFile(path), good);

    // Room again: the next change writes everything the user changed meanwhile.
    ASSERT_TRUE(QFile::remove(folder + "/filler"));
    s.setSidebarMode(SidebarDisplayMode::expanded);
    h.store->flush();
    ASSERT_TRUE(h.store->lastWriteSucceeded());
    {
        UserDefaultsStore reread(path);
        EXPECT_EQ(reread.string(QString::fromLatin1(AppStateKeys::sortOrder)), "Size");
        EXPECT_EQ(storedConfig(path)->targetSeedRatio, 3.0);
    }

    // A read-only folder: the same, and the confirmation still waits for a write that lands.
    ASSERT_EQ(::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    const QByteArray before = readFile(path);
    h.toasts.clear();
    changed.targetSeedRatio = 4.0;
    run(s.saveAndApplyConfiguration(changed));
    EXPECT_FALSE(h.sawToast("Settings saved."));
    EXPECT_TRUE(sawErrorContaining(h, folder));
    EXPECT_EQ(readFile(path), before);
    h.stop();
    ::umount2(mountPoint.constData(), MNT_DETACH);
}

TEST(StoredState, FullDiskAndReadOnlyFolderInAPrivateTmpfs)
{
    if (!canUsePrivateMounts())
        GTEST_SKIP() << "needs root and unshare -m for a private tmpfs";
    const PrivateNetworkRun run =
        rerunInPrivateMounts(QStringLiteral("StoredStateInside.*"), QString::fromLatin1(kInside), 120000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.toStdString();
}
