/*
 * Splits the path at its first slash into a user part and a rest, finds the home folder through Qt
 * or the password database, and joins the two again.
 */
#include "model/TildeExpansion.h"

#include <QDir>

#include <vector>

#include <pwd.h>

namespace fernwake {

QString expandTilde(const QString& path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    // For "~bob/x" the slash is at 4, so 3 characters give "bob".
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    QString home;
    if (user.isEmpty()) {
        home = QDir::homePath();
    } else {
        const QByteArray userName = user.toLocal8Bit();
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwnam_r(userName.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found
            || !found->pw_dir)
            return path;
        home = QString::fromLocal8Bit(found->pw_dir);
    }
    // A home of "/" becomes empty here, so "~/x" gives "/x", not "//x".
    while (home.endsWith(QLatin1Char('/')))
        home.chop(1);
    if (rest.isEmpty())
        return home.isEmpty() ? QStringLiteral("/") : home;
    return home + rest;
}

} // namespace fernwake
