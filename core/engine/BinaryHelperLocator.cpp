/*
 * Finds the rqbit engine by listing the paths where it may lie and taking the first that is an
 * executable file. The order of the list decides: the application's own folders come before the
 * current directory, and system-wide installs come last. Nothing is kept between calls, so each
 * search looks at the disk again.
 */
#include "engine/BinaryHelperLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

namespace fernwake::BinaryHelperLocator {

namespace {

QString appendPath(const QString& base, const QString& relative)
{
    // Without this, an empty base would turn the relative path into one starting at the root.
    if (base.isEmpty())
        return relative;
    return QDir::cleanPath(base + QLatin1Char('/') + relative);
}

// The development layout keeps one prebuilt engine per processor architecture.
QString vendorRelativePath()
{
    // On a 64-bit x86 machine this is "Vendor/rqbit-x86_64/rqbit".
    return QStringLiteral("Vendor/rqbit-") + QSysInfo::currentCpuArchitecture() + QStringLiteral("/rqbit");
}

} // namespace

QStringList candidatePaths(const QString& applicationDirPath, const QString& currentDirectory)
{
    QStringList candidates;
    if (!applicationDirPath.isEmpty()) {
        // <app folder>/bin/fernwake -> <app folder>/helpers/rqbit
        candidates << appendPath(applicationDirPath, QStringLiteral("../helpers/rqbit"));
        // The folder that holds the application folder.
        candidates << appendPath(applicationDirPath, QStringLiteral("../../") + vendorRelativePath());
    }
    candidates << appendPath(currentDirectory, vendorRelativePath());
    candidates << appendPath(currentDirectory, QStringLiteral("linux/") + vendorRelativePath());
    candidates << QStringLiteral("/home/linuxbrew/.linuxbrew/bin/rqbit");
    candidates << QStringLiteral("/usr/local/bin/rqbit");
    return candidates;
}

std::optional<QString> firstExecutable(const QStringList& candidates)
{
    for (const QString& path : candidates) {
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            return path;
    }
    return std::nullopt;
}

std::optional<QString> findRqbit()
{
    // applicationDirPath needs an application object; without one the empty string drops both
    // candidates based on it.
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return firstExecutable(candidatePaths(appDir, QDir::currentPath()));
}

} // namespace fernwake::BinaryHelperLocator
