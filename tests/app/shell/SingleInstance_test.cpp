#include "shell/SingleInstance.h"
#include "shell/StartFailure.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
