#pragma once

// One running Fernwake per user. The first process listens on a local socket in a folder only this user
// can enter; a later start hands its links and files to it over that socket and exits.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QLocalSocket;
class QSocketNotifier;

namespace fernwake {

// Command-line arguments as the links they stand for: URLs with a scheme (magnet:, fernwake:, http:,
// https:, file:) as written, anything else a path made absolute against workingDirectory. Options
// ("-…") and empty arguments are skipped.
QList<QUrl> urlsFromArguments(const QStringList& arguments, const QString& workingDirectory);

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket's full path: "fernwake-<uid>.socket" in XDG_RUNTIME_DIR when that is a folder of this
    // user's that nobody else may enter, else in "fernwake-runtime" in the user's cache folder, made 0700.
    // Never a shared folder such as /tmp, where another user could take the name first. Empty when
    // neither folder is private; error then says why.
    static QString defaultServerName(QString* error = nullptr);

    explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Role { primary, forwarded, failed };

    // Forwards urls to a running instance when one answers (forwarded); otherwise takes over the socket,
    // replacing one left behind by a process that died (primary). failed when neither works; errorText
    // then says why. A primary emits urlsReceived for each later start.
    Role start(const QList<QUrl>& urls, int timeoutMs = 3000);

    // Called with a later start's links before it is answered: true once they are kept where a restart
    // finds them. The later start is answered "ok" only then, and told of a refusal otherwise.
    void setLinkKeeper(std::function<bool(const QList<QUrl>&)> keeper) { m_linkKeeper = std::move(keeper); }

    QString errorText() const { return m_errorText; }
    // Whether a running instance answered the socket, so that this start is a second one.
    bool foundRunningInstance() const { return m_foundRunningInstance; }
    const QString& serverName() const { return m_serverName; }

signals:
    // A later start's links, in its argument order; empty when it was started without any (the window
    // should come forward all the same).
    void urlsReceived(const QList<QUrl>& urls);

private:
    bool forward(const QList<QUrl>& urls, int timeoutMs);
    bool listen();
    void acceptPending();
    void readClient(QLocalSocket* socket);

    QString m_serverName;
    // The listening socket is ours rather than QLocalServer's: QLocalServer closes itself and deletes the
    // socket file when an accept fails for want of descriptors, and the next start would become a second
    // primary.
    int m_listener = -1;
    QSocketNotifier* m_notifier = nullptr;
    quint64 m_socketDevice = 0;
    quint64 m_socketInode = 0;
    QString m_errorText;
    bool m_foundRunningInstance = false;
    std::function<bool(const QList<QUrl>&)> m_linkKeeper;
};

} // namespace fernwake
