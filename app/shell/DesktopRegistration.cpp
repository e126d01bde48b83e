/*
 * Installs the user's desktop entry and claims link and file types nobody handles yet.
 * registerApplication drives the rest: it reads the program out of an existing entry with
 * execProgram and stops if that is this executable, otherwise it asks xdg-mime which types are
 * free, writes the text made by entryFor and claims those types. Quoting in entryFor and unquoting
 * in execProgram have to stay inverse to each other, or an entry would not be recognised on the
 * next start. xdg-mime is passed in as a function, so the sequence does not depend on the real
 * tool.
 */
#include "shell/DesktopRegistration.h"

#include "platform/AtomicFile.h"

#include "platform/ApplicationLookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

// Kept outside every namespace: Q_INIT_RESOURCE declares an external function where it is used,
// and inside fernwake the name would not link.
static void initShellResources()
{
    Q_INIT_RESOURCE(shell_resources);
}

namespace fernwake::DesktopRegistration {

namespace {

// Desktop Entry quoting: the argument in double quotes with " ` $ \ escaped, then every backslash
// doubled again for the string value, and % written as %% so it is no field code.
QString quoteExecArgument(const QString& argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    // Runs after the loop so that the escaping backslashes are doubled too: /opt/a$b becomes
    // /opt/a\$b and then /opt/a\\$b. A backslash in the path ends up as four.
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString escapeStringValue(const QString& value)
{
    QString escaped = value;
    // Backslashes go first; after the newline step this would double the backslash of the \n just
    // written.
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    escaped.replace(QLatin1String("\n"), QLatin1String("\\n"));
    return escaped;
}

QString unescapeStringValue(const QString& value)
{
    QString out;
    // Reads pairs from left to right, which two replace calls could not do: an escaped backslash
    // followed by n stays a backslash and an n instead of turning into a newline. A lone backslash
    // at the end is kept.
    for (int i = 0; i < value.size(); ++i) {
        if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            out += next == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : next;
            continue;
        }
        out += value.at(i);
    }
    return out;
}

} // namespace

QStringList handledMimeTypes()
{
    return {QStringLiteral("x-scheme-handler/magnet"), QStringLiteral("x-scheme-handler/fernwake"),
        QStringLiteral("application/x-bittorrent")};
}

QString packagedEntry()
{
    initShellResources();
    QFile file(QStringLiteral(":/fernwake/fernwake.desktop"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QString entryFor(const QString& executablePath, const QString& iconPath)
{
    QStringList lines = packagedEntry().split(QLatin1Char('\n'));
    // Only these three keys are rewritten; other lines pass through in their order. An unreadable
    // packaged entry gives an empty text here, not an error.
    for (QString& line : lines) {
        if (line.startsWith(QLatin1String("Exec="))) {
            line = QStringLiteral("Exec=") + quoteExecArgument(executablePath) + QStringLiteral(" %U");
        } else if (line.startsWith(QLatin1String("TryExec="))) {
            line = QStringLiteral("TryExec=") + escapeStringValue(executablePath);
        } else if (line.startsWith(QLatin1String("Icon="))) {
            line = QStringLiteral("Icon=") + escapeStringValue(iconPath);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Undoes quoteExecArgument layer by layer: string escapes, then the quoting while splitting into
// words, then %% back to %. Only the first Exec key in the main group counts, since action groups
// can have an Exec of their own.
QString execProgram(const QString& entryText)
{
    bool inMainGroup = false;
    for (const QString& rawLine : entryText.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || !line.startsWith(QLatin1String("Exec"))) {
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        // The whole key is compared, so "Exec = x" is found while a longer key that merely begins
        // with Exec is not.
        if (equals < 0 || line.left(equals).trimmed() != QLatin1String("Exec")) {
            continue;
        }
        const auto words = ApplicationLookup::splitExecLine(unescapeStringValue(line.mid(equals + 1).trimmed()));
        if (!words) {
            return {};
        }
        return QString(words->first()).replace(QLatin1String("%%"), QLatin1String("%"));
    }
    return {};
}

XdgMime systemXdgMime()
{
    return [](const QStringList& arguments) -> std::optional<QString> {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (program.isEmpty()) {
            return std::nullopt;
        }
        QProcess process;
        process.start(program, arguments);
        // Blocks for up to 15 seconds, so it belongs on a worker thread. A failed start, a
        // timeout, a crash and a nonzero exit code all end as nullopt.
        if (!process.waitForFinished(15000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            process.kill();
            process.waitForFinished(1000);
            return std::nullopt;
        }
        return QString::fromUtf8(process.readAllStandardOutput());
    };
}

QString userApplicationsFolder()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome)) {
        dataHome = QDir::home().filePath(QStringLiteral(".local/share"));
    }
    return QDir(dataHome).filePath(QStringLiteral("applications"));
}

Outcome registerApplication(
    const QString& executablePath, const QString& iconPath, const QString& applicationsFolder, const XdgMime& xdgMime)
{
    Outcome outcome;
    const QString entryPath = QDir(applicationsFolder).filePath(QString::fromLatin1(kDesktopFileName));
    QFile existing(entryPath);
    if (existing.open(QIODevice::ReadOnly)) {
        const QString program = execProgram(QString::fromUtf8(existing.readAll()));
        // Canonical paths make a symlink and its target count as the same program. A program that
        // no longer exists has an empty canonical path, so its entry does not match an existing
        // executable and is replaced.
        if (QFileInfo(program).canonicalFilePath() == QFileInfo(executablePath).canonicalFilePath()
            && !program.isEmpty()) {
            return outcome;
        }
    }
    // Asked before the entry is written: xdg-mime counts any entry that lists a type as its handler,
    // so afterwards every type would look taken.
    QStringList unclaimed;
    // Without an xdgMime function the list stays empty, so the claiming loop below never calls it.
    if (xdgMime) {
        for (const QString& type : handledMimeTypes()) {
            const std::optional<QString> current = xdgMime({QStringLiteral("query"), QStringLiteral("default"), type});
            // A type whose handler cannot be read is left alone: claiming it might override the user.
            if (current && current->trimmed().isEmpty()) {
                unclaimed.append(type);
            }
        }
    }
    if (!QDir().mkpath(applicationsFolder)) {
        outcome.error = QStringLiteral("Cannot create %1.").arg(applicationsFolder);
        return outcome;
    }
    if (const auto failure = AtomicFile::write(entryPath, entryFor(executablePath, iconPath).toUtf8(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther)) {
        outcome.error = *failure;
        return outcome;
    }
    outcome.wroteEntry = true;
    // Claiming waits until the entry is on disk, because xdg-mime is given only its file name. A
    // type that cannot be claimed is just missing from claimedTypes; it is no error.
    for (const QString& type : unclaimed) {
        if (xdgMime({QStringLiteral("default"), QString::fromLatin1(kDesktopFileName), type})) {
            outcome.claimedTypes.append(type);
        }
    }
    return outcome;
}

} // namespace fernwake::DesktopRegistration
