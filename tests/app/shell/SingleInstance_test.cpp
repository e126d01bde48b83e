#include "shell/SingleInstance.h"
#include "shell/StartFailure.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>

using namespace fernwake;

TEST(SingleInstance, ArgumentsBecomeUrls)
{
    const auto urls =
        urlsFromArguments({QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=A%20B"),
                              QStringLiteral("FERNWAKE://add?url=x"), QStringLiteral("https://example.org/a.torrent"),
                              QStringLiteral("downloads/x.torrent"), QStringLiteral("/abs/../abs/y.torrent"),
                              QStringLiteral("--verbose"), QString(), QStringLiteral("notes:1.torrent")},
            QStringLiteral("/home/me"));
    ASSERT_EQ(urls.size(), 6);
    EXPECT_EQ(urls[0].scheme(), "magnet");
    EXPECT_EQ(urls[0].query(QUrl::FullyEncoded), "xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=A%20B");
    EXPECT_EQ(urls[1].scheme(), "fernwake");
    EXPECT_EQ(urls[2].host(), "example.org");
    EXPECT_EQ(urls[3], QUrl::fromLocalFile("/home/me/downloads/x.torrent"));
    EXPECT_EQ(urls[4], QUrl::fromLocalFile("/abs/y.torrent"));
    EXPECT_EQ(urls[5], QUrl::fromLocalFile("/home/me/notes:1.torrent"));
}

// A second start in another thread (each start is its own process in real use; the socket does not
// care) forwards its links to the primary and gets its answer.
TEST(SingleInstance, SecondStartForwardsToPrimary)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("fw.socket"));
    SingleInstance primary(name);
    ASSERT_EQ(primary.start({}), SingleInstance::Role::primary) << primary.errorText().toStdString();
    QSignalSpy received(&primary, &SingleInstance::urlsReceived);

    const QList<QUrl> sent{QUrl(QStringLiteral("magnet:?xt=urn:btih:abc&dn=x%0Ay")),
        QUrl::fromLocalFile(QStringLiteral("/tmp/a b.torrent"))};
    auto second = QtConcurrent::run([&] {
        SingleInstance other(name);
        return other.start(sent, 20000);
    });
    ASSERT_TRUE(received.wait(20000));
    second.waitForFinished();
    EXPECT_EQ(second.result(), SingleInstance::Role::forwarded);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.at(0).at(0).value<QList<QUrl>>(), sent);

    // A start with no links still reaches the primary (it raises its window).
    auto bare = QtConcurrent::run([&] {
        SingleInstance other(name);
        return other.start({}, 20000);
    });
    ASSERT_TRUE(received.wait(20000));
    bare.waitForFinished();
    EXPECT_EQ(bare.result(), SingleInstance::Role::forwarded);
    EXPECT_TRUE(received.at(1).at(0).value<QList<QUrl>>().isEmpty());
}

TEST(SingleInstance, SocketLeftByADeadProcessIsTakenOver)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("fw.socket"));
    // A bound socket file that nobody accepts on, as a crashed primary leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    ASSERT_LT(static_cast<size_t>(path.size()), sizeof(address.sun_path));
    memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(name));

    SingleInstance instance(name);
    EXPECT_EQ(instance.start({}), SingleInstance::Role::primary) << instance.errorText().toStdString();
    QSignalSpy received(&instance, &SingleInstance::urlsReceived);
    auto second = QtConcurrent::run([&] {
        SingleInstance other(name);
        return other.start({QUrl(QStringLiteral("magnet:?xt=urn:btih:abc"))}, 20000);
    });
    ASSERT_TRUE(received.wait(20000));
    second.waitForFinished();
    EXPECT_EQ(second.result(), SingleInstance::Role::forwarded);
}

TEST(SingleInstance, DefaultNameIsPerUserInTheRuntimeFolder)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir dir;
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    EXPECT_EQ(SingleInstance::defaultServerName(), dir.filePath(QStringLiteral("fernwake-%1.socket").arg(getuid())));
    qputenv("XDG_RUNTIME_DIR", saved);
}

// A start that fails says why in words a user can act on: which start it was decides the sentence, the
// single-instance check's reason follows it.
TEST(SingleInstance, StartFailureNoticeNamesWhatDidNotHappen)
{
    const QString reason = QStringLiteral("The running Fernwake did not answer on /run/user/1/fernwake-1.socket.");
    const struct {
        bool found;
        bool links;
        const char* text;
    } cases[] = {
        {true, true, "The links could not be handed to the running Fernwake."},
        {true, false, "The running Fernwake could not be brought forward."},
        {false, true, "Fernwake could not start."},
        {false, false, "Fernwake could not start."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(startFailureNotice(reason + QLatin1Char('\n'), c.found, c.links),
            (StartFailureNotice{QString::fromUtf8(c.text), reason}));
    }
}

// A second start whose running instance never answers fails, knows it met a running instance, and
// its dialog carries the reason; the dialog runs modally until it is closed.
TEST(SingleInstance, SecondStartThatCannotHandOverShowsTheReason)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("fernwake-test.socket"));
    QLocalServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(name));

    SingleInstance second(name);
    ASSERT_EQ(second.start({QUrl(QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"))}, 200),
        SingleInstance::Role::failed);
    EXPECT_TRUE(second.foundRunningInstance());
    EXPECT_EQ(second.errorText(), QStringLiteral("The running Fernwake did not answer on %1.").arg(name));

    SingleInstance alone(dir.filePath(QStringLiteral("other.socket")));
    ASSERT_EQ(alone.start({}, 200), SingleInstance::Role::primary);
    EXPECT_FALSE(alone.foundRunningInstance());

    const auto dialog = makeStartFailureDialog(startFailureNotice(second.errorText(), true, true));
    EXPECT_EQ(dialog->icon(), QMessageBox::Critical);
    EXPECT_EQ(dialog->text(), QStringLiteral("The links could not be handed to the running Fernwake."));
    EXPECT_EQ(dialog->informativeText(), second.errorText());
    bool shown = false;
    QTimer::singleShot(0, dialog.get(), [&] {
        shown = dialog->isVisible();
        dialog->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(dialog->exec(), QMessageBox::Ok);
    EXPECT_TRUE(shown);
}

// The primary answers only once it has kept the links; a keeper that cannot keep them makes the later
// start fail (it then says so) instead of being told "ok" for links that are lost.
TEST(SingleInstance, LinksAreAnsweredOnlyOnceKept)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("fw.socket"));
    SingleInstance primary(name);
    ASSERT_EQ(primary.start({}), SingleInstance::Role::primary) << primary.errorText().toStdString();
    QSignalSpy received(&primary, &SingleInstance::urlsReceived);
    QList<QList<QUrl>> kept;
    bool canKeep = false;
    primary.setLinkKeeper([&](const QList<QUrl>& urls) {
        kept.append(urls);
        return canKeep;
    });
    const QList<QUrl> sent{QUrl(QStringLiteral("magnet:?xt=urn:btih:abc"))};
    const auto startSecond = [&] {
        auto second = QtConcurrent::run([&] {
            SingleInstance other(name);
            const SingleInstance::Role role = other.start(sent, 20000);
            return std::make_pair(role, other.errorText());
        });
        while (!second.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return second.result();
    };

    const auto refused = startSecond();
    EXPECT_EQ(refused.first, SingleInstance::Role::failed);
    EXPECT_EQ(refused.second, QStringLiteral("The running Fernwake refused the links."));
    EXPECT_EQ(received.size(), 0);

    canKeep = true;
    EXPECT_EQ(startSecond().first, SingleInstance::Role::forwarded);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept.at(1), sent);
    EXPECT_EQ(received.size(), 1);
}

namespace {

// Polls cond until it holds or the limit passes.
bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const QDeadlineTimer deadline(limit);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Sets environment variables for the scope; an empty value unsets one.
struct ScopedEnvironment {
    explicit ScopedEnvironment(const QList<std::pair<const char*, QString>>& values)
    {
        for (const auto& [name, value] : values) {
            saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value.toLocal8Bit());
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    QList<std::pair<const char*, std::optional<QByteArray>>> saved;
};

// A non-blocking connection to the socket at path: -1 when it is refused or the backlog is full.
int connectNonBlocking(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

int openDescriptors(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

} // namespace

// Without XDG_RUNTIME_DIR (or with one that others may enter) the socket goes into a folder of this user's
// made 0700, never into /tmp under a name another user could take first; a folder that is not private is
// refused, with the reason.
TEST(SingleInstance, WithoutARuntimeFolderTheSocketLiesInAPrivateFolder)
{
    QTemporaryDir dir;
    const QString cache = dir.filePath(QStringLiteral("cache"));
    const QString folder = cache + QStringLiteral("/fernwake-runtime");
    const QString expected = folder + QStringLiteral("/fernwake-%1.socket").arg(getuid());
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QDir().mkpath(shared);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);

    for (const QString& runtime : {QString(), shared}) {
        ScopedEnvironment env({{"XDG_RUNTIME_DIR", runtime}, {"XDG_CACHE_HOME", cache}});
        QString error;
        EXPECT_EQ(SingleInstance::defaultServerName(&error), expected) << error.toStdString();
        struct stat st { };
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        SingleInstance primary;
        EXPECT_EQ(primary.serverName(), expected);
        ASSERT_EQ(primary.start({}), SingleInstance::Role::primary) << primary.errorText().toStdString();
        EXPECT_EQ(QFileInfo(expected).ownerId(), getuid());
    }
    ASSERT_TRUE(QDir(folder).removeRecursively());

    // Folders that are not this user's alone.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"open to others", [&] { ::mkdir(QFile::encodeName(folder).constData(), 0755); }, "mode 755"},
        {"a symlink", [&] { QFile::link(elsewhere, folder); }, "is not a folder"},
        {"another user's",
            [&] {
                ::mkdir(QFile::encodeName(folder).constData(), 0700);
                if (::chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0)
                    ::chmod(QFile::encodeName(folder).constData(), 0700);
            },
            "belongs to another user"},
    };
    for (const Case& c : cases) {
        c.make();
        if (std::string(c.what) == "another user's" && QFileInfo(folder).ownerId() == getuid()) {
            QDir(folder).removeRecursively();
            continue; // only root can give a folder away
        }
        ScopedEnvironment env({{"XDG_RUNTIME_DIR", QString()}, {"XDG_CACHE_HOME", cache}});
        QString error;
        EXPECT_EQ(SingleInstance::defaultServerName(&error), QString()) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.what << ": " << error.toStdString();
        SingleInstance refused;
        EXPECT_EQ(refused.start({}), SingleInstance::Role::failed) << c.what;
        EXPECT_TRUE(refused.errorText().contains(QLatin1String(c.reason))) << refused.errorText().toStdString();
        QFile::remove(folder);
        QDir(folder).removeRecursively();
    }
}

// A primary that runs out of descriptors while many connections wait keeps its socket and serves again
// once they are gone; a later start is forwarded to it rather than becoming a second primary. The
// primary runs in a child (this test program again) under a low descriptor limit.
TEST(SingleInstance, RunningOutOfDescriptorsNeverGivesUpTheSocket)
{
#ifdef FERNWAKE_SANITIZED
    // UndefinedBehaviorSanitizer checks a call's dynamic type by probing memory through a pipe, which a
    // process out of descriptors cannot open: it then reports every virtual call as a fault.
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
    constexpr rlim_t kChildLimit = 40;
    const char* const kRole = "FERNWAKE_TEST_SINGLE_INSTANCE_PRIMARY";
    if (const QString name = qEnvironmentVariable(kRole); !name.isEmpty()) {
        rlimit limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        limit.rlim_cur = kChildLimit;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
        SingleInstance primary(name);
        ASSERT_EQ(primary.start({}), SingleInstance::Role::primary) << primary.errorText().toStdString();
        QCoreApplication::exec(); // until the parent kills this process
        return;
    }

    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("fw.socket"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRole), name);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=SingleInstance.RunningOutOfDescriptorsNeverGivesUpTheSocket")});
    ASSERT_TRUE(child.waitForStarted());
    const qint64 pid = child.processId();

    // Far more connections than the child has descriptors, held open until it has none left.
    QList<int> held;
    int first = -1;
    ASSERT_TRUE(eventually([&] { return (first = connectNonBlocking(name)) >= 0; })) << "the child never listened";
    held.append(first);
    for (int i = 0; i < 4 * int(kChildLimit); ++i) {
        const int fd = connectNonBlocking(name);
        if (fd < 0)
            break;
        held.append(fd);
    }
    EXPECT_TRUE(eventually([&] { return openDescriptors(pid) >= int(kChildLimit) || !QFile::exists(name); }));
    for (int fd : held)
        ::close(fd);

    EXPECT_TRUE(QFile::exists(name));
    SingleInstance later(name);
    EXPECT_EQ(later.start({QUrl(QStringLiteral("magnet:?xt=urn:btih:abc"))}, 20000), SingleInstance::Role::forwarded)
        << later.errorText().toStdString();
    child.kill();
    child.waitForFinished();
}
