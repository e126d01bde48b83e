/*
 * Resolves a desktop entry or an application folder to a program with its leading arguments, and
 * starts it. launchCommand is the centre: findDesktopEntry uses it to pass over entries that
 * cannot be started, and openWithApplication runs it again at launch, so a program removed in
 * between gives false. A desktop entry goes through readDesktopEntry, the TryExec check,
 * splitExecLine, resolveProgram and the removal of field codes. The functions keep no results
 * between calls and look at the disk anew.
 */
#include "platform/ApplicationLookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace fernwake::ApplicationLookup {

namespace {

constexpr qint64 kMaximumDesktopEntryBytes = qint64{256} * 1024;

struct DesktopEntry {
    QString type;
    QString exec;
    QString tryExec;
    bool hidden = false;
};

// The value-level escapes of desktop entries: \s \n \t \r \\ (a backslash before anything else stays).
QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out.append(QLatin1Char(' '));
            break;
        case 'n':
            out.append(QLatin1Char('\n'));
            break;
        case 't':
            out.append(QLatin1Char('\t'));
            break;
        case 'r':
            out.append(QLatin1Char('\r'));
            break;
        case '\\':
            out.append(QLatin1Char('\\'));
            break;
        default:
            out.append(QLatin1Char('\\'));
            out.append(next);
        }
    }
    return out;
}

// Takes four keys from the [Desktop Entry] group alone, because other groups, such as actions, can
// carry an Exec of their own. A repeated key keeps its last value. nullopt means unreadable, over
// the size cap or without that group.
std::optional<DesktopEntry> readDesktopEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumDesktopEntryBytes)
        return std::nullopt;
    const QString text = QString::fromUtf8(file.read(kMaximumDesktopEntryBytes));
    DesktopEntry entry;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Covers both a line without "=" (-1) and one with an empty key (0).
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // These escapes are undone before the Exec quoting is read, so the two levels add up: four
        // backslashes inside quotes in the file are two here and one after splitExecLine.
        const QString value = unescapeValue(line.mid(equals + 1).trimmed());
        if (key == QLatin1String("Type"))
            entry.type = value;
        else if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("TryExec"))
            entry.tryExec = value;
        else if (key == QLatin1String("Hidden"))
            entry.hidden = value == QLatin1String("true");
    }
    if (!sawMainGroup)
        return std::nullopt;
    return entry;
}

// A name with a slash must be the absolute path of an executable file, so nothing is resolved
// against the working directory; a bare name is looked up in PATH. An empty result means not
// found.
QString resolveProgram(const QString& program)
{
    if (program.isEmpty())
        return QString();
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isAbsolute() && info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

// Matches a word that is nothing but a code, such as %U. The caller drops it whole, since
// stripFieldCodes would leave an empty argument in its place. "%%" is not in the list, so it goes
// on to become "%".
bool isFieldCode(const QString& argument)
{
    static const QString codes = QStringLiteral("fFuUickdDnNvm");
    return argument.size() == 2 && argument.at(0) == QLatin1Char('%') && codes.contains(argument.at(1));
}

// Inside an argument, "%%" is a percent sign and any other field code is dropped.
QString stripFieldCodes(const QString& argument)
{
    QString out;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        // "--file=%f" becomes "--file=" and "50%%" becomes "50%"; a single % at the end has no
        // letter after it and stays.
        if (argument.at(i) == QLatin1Char('%') && i + 1 < argument.size()) {
            if (argument.at(i + 1) == QLatin1Char('%'))
                out.append(QLatin1Char('%'));
            ++i;
            continue;
        }
        out.append(argument.at(i));
    }
    return out;
}

// For "Name.app" the preferred file is bin/name. Without it the first executable in name order is
// taken, so the choice does not hang on the order in which the disk lists files. Empty when there
// is none.
QString executableInBin(const QString& appFolder)
{
    const QDir bin(QDir(appFolder).filePath(QStringLiteral("bin")));
    QString preferred = QFileInfo(appFolder).completeBaseName().toLower();
    const QFileInfo preferredInfo(bin.filePath(preferred));
    if (preferredInfo.isFile() && preferredInfo.isExecutable())
        return preferredInfo.absoluteFilePath();
    for (const QFileInfo& info : bin.entryInfoList(QDir::Files | QDir::Executable, QDir::Name)) {
        if (info.isExecutable())
            return info.absoluteFilePath();
    }
    return QString();
}

} // namespace

SearchPaths systemSearchPaths()
{
    SearchPaths paths;
    paths.desktopEntryFolders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    paths.applicationFolders = {
        QStringLiteral("/opt"), QDir(QDir::homePath()).filePath(QStringLiteral("Applications"))};
    return paths;
}

// One pass with a quote state. Quotes may open inside a word, so --title="a b" c gives "--title=a
// b" and "c". Inside quotes a backslash escapes a quote, backtick, dollar or backslash; outside
// them it is an ordinary character.
std::optional<QStringList> splitExecLine(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    // Tracked apart from current being empty, so that "" yields an empty argument while a run of
    // blanks yields none.
    bool hasArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size() && QStringLiteral("\"`$\\").contains(exec.at(i + 1))) {
                current.append(exec.at(++i));
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else {
                current.append(c);
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            hasArgument = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (hasArgument) {
                arguments.append(current);
                current.clear();
                hasArgument = false;
            }
        } else {
            current.append(c);
            hasArgument = true;
        }
    }
    if (inQuotes)
        return std::nullopt;
    if (hasArgument)
        arguments.append(current);
    // A blank line gives nullopt, so a returned list has at least one word and launchCommand may
    // call first() on it.
    if (arguments.isEmpty())
        return std::nullopt;
    return arguments;
}

std::optional<QUrl> findDesktopEntry(const QStringList& desktopIds, const QStringList& desktopEntryFolders)
{
    for (const QString& folder : desktopEntryFolders) {
        // Folders are the outer loop: the second id in an earlier folder beats the first id in a
        // later one.
        for (const QString& id : desktopIds) {
            const QString path = QDir(folder).filePath(id + QStringLiteral(".desktop"));
            if (!QFileInfo(path).isFile())
                continue;
            const QUrl url = QUrl::fromLocalFile(path);
            // An entry that exists but cannot be started does not end the search; the next id or
            // folder may still supply one.
            if (launchCommand(url))
                return url;
        }
    }
    return std::nullopt;
}

std::optional<QUrl> findApplicationFolder(const QString& bundleName, const QStringList& applicationFolders)
{
    for (const QString& folder : applicationFolders) {
        const QString path = QDir(folder).filePath(bundleName);
        // Only the folder's existence counts here. One without an executable in bin/ is still
        // returned, and launchCommand then gives nullopt for it.
        if (QFileInfo(path).isDir())
            return QUrl::fromLocalFile(path);
    }
    return std::nullopt;
}

std::optional<LaunchCommand> launchCommand(const QUrl& applicationURL)
{
    if (!applicationURL.isLocalFile())
        return std::nullopt;
    const QString path = applicationURL.toLocalFile();
    const QFileInfo info(path);
    if (info.isDir()) {
        const QString program = executableInBin(path);
        if (program.isEmpty())
            return std::nullopt;
        return LaunchCommand{program, {}};
    }
    if (!info.isFile() || !path.endsWith(QStringLiteral(".desktop")))
        return std::nullopt;

    const auto entry = readDesktopEntry(path);
    if (!entry || entry->hidden || entry->type != QLatin1String("Application"))
        return std::nullopt;
    // TryExec only decides whether the entry counts as installed; the program that runs comes from
    // Exec.
    if (!entry->tryExec.isEmpty() && resolveProgram(entry->tryExec).isEmpty())
        return std::nullopt;
    const auto words = splitExecLine(entry->exec);
    if (!words)
        return std::nullopt;
    const QString program = resolveProgram(words->first());
    if (program.isEmpty())
        return std::nullopt;
    LaunchCommand command{program, {}};
    // Starts after the program word: "player --open %U" leaves just "--open". openWithApplication
    // appends the links at the end, wherever the field code stood.
    for (qsizetype i = 1; i < words->size(); ++i) {
        const QString& word = words->at(i);
        if (isFieldCode(word))
            continue;
        command.arguments.append(stripFieldCodes(word));
    }
    return command;
}

bool openWithApplication(const QUrl& applicationURL, const QList<QUrl>& urls)
{
    const auto command = launchCommand(applicationURL);
    if (!command)
        return false;
    QStringList arguments = command->arguments;
    for (const QUrl& url : urls)
        arguments.append(url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded));
    // Detached, so the program outlives this process; true means that it started, not that it
    // could open what it was given.
    return QProcess::startDetached(command->program, arguments);
}

} // namespace fernwake::ApplicationLookup
