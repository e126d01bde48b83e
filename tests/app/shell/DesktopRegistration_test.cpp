/*
 * Checks how the application registers itself as a desktop handler, from the text of its desktop
 * entry to the defaults that the real xdg-mime reports afterwards. The plain tests work on entry
 * text and packaged files alone. The fixture tests first point the XDG variables at a temporary
 * folder, then register small scripts as the program and read the results back through the
 * fixture's helpers.
 */
#include "shell/DesktopRegistration.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the global namespace
// beside QString. The quotes keep an empty string visible in a failure message.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace fernwake;

namespace {

// Private XDG data and config folders for the real xdg-mime, restored afterwards: the homes and the
// system search paths too, or a handler installed on the machine (another BitTorrent client's
// defaults in /usr/share/applications) answers for the types under test.
class PrivateXdg : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS",
                 "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"}) {
            // Whether the variable was set is kept apart from its value, since qgetenv gives an
            // empty array both for an unset variable and for an empty one.
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        }
        qputenv("XDG_DATA_HOME", dataHome().toUtf8());
        qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
        qputenv("XDG_DATA_DIRS", m_dir.filePath(QStringLiteral("system-data")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", m_dir.filePath(QStringLiteral("system-config")).toUtf8());
        // xdg-mime picks desktop-specific tools and default lists by these variables, so with them
        // set the answers would vary with the session the tests run in.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
        // The data home is not created here, so the test without xdg-mime also shows that
        // registration makes a missing applications folder itself.
        QDir().mkpath(configHome());
        QDir().mkpath(m_dir.filePath(QStringLiteral("system-data")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("system-config")));
    }
    void TearDown() override
    {
        // GoogleTest calls this even after a failed assertion in SetUp; the list is then empty and
        // the environment stays as it was.
        for (const auto& s : m_saved) {
            if (s.set) {
                qputenv(s.name, s.value);
            } else {
                qunsetenv(s.name);
            }
        }
    }
    QString dataHome() const { return m_dir.filePath(QStringLiteral("data")); }
    QString configHome() const { return m_dir.filePath(QStringLiteral("config")); }
    QString applications() const { return dataHome() + QStringLiteral("/applications"); }
    QString readEntry() const
    {
        QFile file(applications() + QStringLiteral("/fernwake.desktop"));
        // A missing entry reads as an empty string.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString defaultFor(const QString& type) const
    {
        const auto reply =
            DesktopRegistration::systemXdgMime()({QStringLiteral("query"), QStringLiteral("default"), type});
        // The reply ends in a newline, hence the trimming. A failed call gives "<failed>", which
        // stays distinct from the empty answer for a type without a default.
        return reply ? reply->trimmed() : QStringLiteral("<failed>");
    }
    // Creates an executable script at a path inside the temporary folder, with its parent folders,
    // so that "build-a/bin/fernwake" and "build-b/bin/fernwake" can act as two builds of one
    // program.
    QString program(const char* name) const
    {
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    }

    // GoogleTest makes a new fixture for each test, so each gets its own folder, removed along
    // with the fixture.
    QTemporaryDir m_dir;
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QList<Saved> m_saved;
};

} // namespace

TEST(DesktopEntry, PackagedEntryDeclaresTheTypes)
{
    const QString entry = DesktopRegistration::packagedEntry();
    // The newlines on both sides make the match cover a whole line, so an extra argument or type
    // would fail it.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=fernwake %U\n")));
    EXPECT_TRUE(entry.contains(
        QStringLiteral("\nMimeType=x-scheme-handler/magnet;x-scheme-handler/fernwake;application/x-bittorrent;\n")));
    // The macro has to expand to a string literal, as it is joined to the rest of the path at
    // compile time.
    EXPECT_TRUE(QFile::exists(QStringLiteral(FERNWAKE_APP_DIR "/share/applications/fernwake.desktop")));
    EXPECT_TRUE(QFile::exists(QStringLiteral(FERNWAKE_APP_DIR "/share/icons/hicolor/scalable/apps/fernwake.svg")));
}

TEST(DesktopEntry, ExecQuotingRoundTrips)
{
    // The second path is /home/me/My "odd" $dir\100%/bin/fernwake once the C++ escapes are
    // resolved. Its space, quotes, dollar sign, backslash and percent sign all need special
    // treatment in an Exec line.
    for (const char* path : {"/opt/Fernwake.app/bin/fernwake", "/home/me/My \"odd\" $dir\\100%/bin/fernwake"}) {
        const QString entry = DesktopRegistration::entryFor(QString::fromUtf8(path), QStringLiteral("/i/fernwake.svg"));
        EXPECT_EQ(DesktopRegistration::execProgram(entry), QString::fromUtf8(path));
        EXPECT_TRUE(entry.contains(QStringLiteral("\nIcon=/i/fernwake.svg\n")));
        EXPECT_TRUE(entry.contains(QStringLiteral(" %U\n")));
    }
    // Only the [Desktop Entry] group counts, so /x is passed over, and the arguments after /y are
    // dropped.
    EXPECT_EQ(
        DesktopRegistration::execProgram(QStringLiteral("[Other]\nExec=/x\n[Desktop Entry]\nExec=/y --z %U\n")), "/y");
}

TEST_F(PrivateXdg, FirstRunWritesEntryAndClaimsOnlyFreeTypes)
{
    // The user already opens magnet links with another client.
    QDir().mkpath(applications());
    QFile other(applications() + QStringLiteral("/other.desktop"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %U\n"
                "MimeType=x-scheme-handler/magnet;\n");
    other.close();
    ASSERT_TRUE(DesktopRegistration::systemXdgMime()(
        {QStringLiteral("default"), QStringLiteral("other.desktop"), QStringLiteral("x-scheme-handler/magnet")}));
    // Confirms the starting point; without it, a magnet default that was never set could not show
    // that registration leaves other clients alone.
    ASSERT_EQ(defaultFor(QStringLiteral("x-scheme-handler/magnet")), "other.desktop");

    const QString exe = program("build-a/bin/fernwake");
    // This call takes the folder from userApplicationsFolder() while the later ones pass
    // applications(). Both must name the same place, since readEntry() looks in the latter.
    const auto outcome = DesktopRegistration::registerApplication(exe, QStringLiteral("/icon.svg"),
        DesktopRegistration::userApplicationsFolder(), DesktopRegistration::systemXdgMime());
    ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
    EXPECT_TRUE(outcome.wroteEntry);
    // The lists are compared in order, and magnet is missing because other.desktop already holds
    // it.
    EXPECT_EQ(outcome.claimedTypes, (QStringList{"x-scheme-handler/fernwake", "application/x-bittorrent"}));
    EXPECT_EQ(DesktopRegistration::execProgram(readEntry()), exe);
    EXPECT_EQ(defaultFor(QStringLiteral("x-scheme-handler/magnet")), "other.desktop");
    EXPECT_EQ(defaultFor(QStringLiteral("x-scheme-handler/fernwake")), "fernwake.desktop");
    EXPECT_EQ(defaultFor(QStringLiteral("application/x-bittorrent")), "fernwake.desktop");

    // The same build again: nothing is touched.
    const auto again = DesktopRegistration::registerApplication(
        exe, QStringLiteral("/icon.svg"), applications(), DesktopRegistration::systemXdgMime());
    EXPECT_FALSE(again.wroteEntry);
    EXPECT_TRUE(again.claimedTypes.isEmpty());

    // Another build takes the entry over; the handlers, already ours, stay.
    const QString exeB = program("build-b/bin/fernwake");
    // The new path changes the entry's text but not its file name, so the defaults naming
    // fernwake.desktop still hold and there is nothing to claim.
    const auto moved = DesktopRegistration::registerApplication(
        exeB, QStringLiteral("/icon.svg"), applications(), DesktopRegistration::systemXdgMime());
    EXPECT_TRUE(moved.wroteEntry);
    EXPECT_TRUE(moved.claimedTypes.isEmpty());
    EXPECT_EQ(DesktopRegistration::execProgram(readEntry()), exeB);
}

TEST_F(PrivateXdg, WithoutXdgMimeOnlyTheEntryIsWritten)
{
    const QString exe = program("bin/fernwake");
    // The callback answers every request with nullopt, as a failed xdg-mime call would. The entry
    // is still written, but no type is reported as claimed.
    const auto outcome = DesktopRegistration::registerApplication(exe, QStringLiteral("/icon.svg"), applications(),
        [](const QStringList&) -> std::optional<QString> { return std::nullopt; });
    EXPECT_TRUE(outcome.wroteEntry);
    EXPECT_TRUE(outcome.claimedTypes.isEmpty());
}
