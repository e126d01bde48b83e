/*
 * Pins the shell's texts, sidebar sizes, menu shortcuts and drop parsing to exact results by
 * calling the rule functions directly with hand-built values. The small builders at the top supply
 * transfers, session figures and releases to the text tests; the sidebar, menu and drop tests make
 * their own input. The tests share no mutable state, so their order does not matter. Most
 * expectations are the literal wording or the exact pixel value, often on both sides of a
 * threshold, so a changed text or limit has to be changed here too.
 */
#include "shell/DropParsing.h"
#include "shell/MenuCommands.h"
#include "shell/ShellText.h"
#include "shell/SidebarLayout.h"

#include "fakes/TransferBuilder.h"

#include <QMimeData>

#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the global namespace,
// where QString lives; inside fernwake it would not be found. With it, a failed comparison prints
// the quoted text instead of a list of single characters.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace fernwake;
using fernwake::testing::TransferBuilder;

namespace {

// Title and folder are fixed because the delete dialog test expects both in its sentence. Speed is
// in bytes per second: 2048 is shown as "2.0 KB/s".
TransferItem transfer(TransferPhase phase, qint64 total, qint64 downloaded, qint64 speed = 0)
{
    return TransferBuilder(QStringLiteral("Show.S01E02.1080p.mkv"))
        .title(QStringLiteral("Show S01E02"))
        .phase(phase)
        .bytes(total, downloaded)
        .speeds(speed)
        .folder(QStringLiteral("/home/me/Downloads"));
}

// The two byte counts feed the ratio, uploaded over fetched: 150 over 100 reads "1.50".
GlobalSessionStats stats(bool online, qint64 fetched, qint64 uploaded)
{
    GlobalSessionStats s;
    s.isDaemonOnline = online;
    s.totalFetchedBytes = fetched;
    s.totalUploadedBytes = uploaded;
    return s;
}

// Sets the version alone, without a "v"; the expected titles show that ShellText adds that prefix
// itself.
AppReleaseInfo release(const char* version)
{
    AppReleaseInfo info;
    info.version = QString::fromLatin1(version);
    return info;
}

} // namespace

// The order of precedence is the rule here: a frozen tunnel wins over the boolean flag, the flag
// wins over the online state, and only then does online or starting decide.
TEST(ShellText, StatusLinesFollowVpnThenSleepThenOnline)
{
    const auto frozen = VPNTunnelLockStatus::killSwitchFrozen(QStringLiteral("wg0"));
    const auto unlocked = VPNTunnelLockStatus::unlocked();
    // All three conditions hold at once, so this line fails if the tunnel is not looked at first.
    EXPECT_EQ(ShellText::popoverStatusLine(frozen, true, stats(true, 1, 1)), "VPN Frozen · 0 B Leak");
    // Five bytes uploaded with none fetched must give 0.00, not a division by zero. The daemon is
    // offline here too, which shows that the flag is tested before the online state.
    EXPECT_EQ(ShellText::popoverStatusLine(unlocked, true, stats(false, 0, 5)), "0% Idle · Ratio 0.00");
    EXPECT_EQ(ShellText::popoverStatusLine(unlocked, false, stats(true, 100, 150)), "Online · Ratio 1.50");
    EXPECT_EQ(ShellText::popoverStatusLine(unlocked, false, stats(false, 0, 0)), "Starting…");

    const auto card = ShellText::expandedEngineStatus(frozen, false, stats(true, 0, 0));
    EXPECT_EQ(card.word, "VPN Frozen");
    EXPECT_EQ(card.tone, ShellText::StatusTone::warning);
    EXPECT_EQ(ShellText::expandedEngineStatus(unlocked, true, stats(false, 0, 0)).word, "0% Idle");
    EXPECT_EQ(ShellText::expandedEngineStatus(unlocked, true, stats(false, 0, 0)).tone, ShellText::StatusTone::active);
    EXPECT_EQ(ShellText::expandedEngineStatus(unlocked, false, stats(false, 0, 0)).tone, ShellText::StatusTone::muted);
}

TEST(ShellText, PopoverRows)
{
    // 999 of 1000 bytes is 99.9%, and the row shows 99: the percentage is cut, not rounded, so
    // this unfinished transfer does not read as 100%.
    auto downloading = transfer(TransferPhase::downloading, 1000, 999, 2048);
    EXPECT_EQ(ShellText::popoverRowLeftText(downloading), "99% · Downloading");
    EXPECT_EQ(ShellText::popoverRowRightText(downloading), "2.0 KB/s");
    EXPECT_EQ(ShellText::pauseResumeSymbol(downloading), "pause.fill");
    // A total of zero must give 0% without dividing by it. The speed of 500 is there to be
    // ignored: a connecting row shows bytes on the right, not a rate.
    const auto connecting = transfer(TransferPhase::initializing, 0, 0, 500);
    EXPECT_EQ(ShellText::popoverRowLeftText(connecting), "0% · Connecting");
    EXPECT_EQ(ShellText::popoverRowRightText(connecting), "0 B");
    EXPECT_EQ(ShellText::pauseResumeSymbol(transfer(TransferPhase::paused, 10, 5)), "play.fill");
    EXPECT_EQ(ShellText::pauseResumeSymbol(transfer(TransferPhase::completed, 10, 10)), "pause.fill");

    // Engine IDs run from 0 to 5, so a last ID of 3 among four rows shows that the list is cut at
    // its end and not at its start.
    QList<TransferItem> six;
    for (int i = 0; i < 6; ++i) {
        six.append(transfer(TransferPhase::downloading, 10, i));
        six.last().engineID = i;
    }
    const auto shown = ShellText::popoverTransfers(six);
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.last().engineID, 3);
}

TEST(ShellText, SpeedCapMenu)
{
    // Limits are in KB/s. The label divides by 1024 and drops the fraction, so 3000 becomes "Cap
    // 2M" and 500 becomes "Cap 0M". The check mark instead needs an exact match, which is why 3000
    // shares its label with 2048 but leaves all three items unchecked.
    struct Case {
        qint64 limit;
        const char* label;
        int checkedIndex; // -1 for none
    } cases[] = {
        {0, "Speed", 0}, {10240, "Cap 10M", 1}, {2048, "Cap 2M", 2}, {3000, "Cap 2M", -1}, {500, "Cap 0M", -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(ShellText::speedCapLabel(c.limit), QString::fromUtf8(c.label)) << c.limit;
        const auto items = ShellText::speedCapItems(c.limit);
        ASSERT_EQ(items.size(), 3);
        EXPECT_EQ(items[0].valueKBps, 0);
        EXPECT_EQ(items[1].valueKBps, 10240);
        EXPECT_EQ(items[2].valueKBps, 2048);
        for (int i = 0; i < 3; ++i) {
            // An index of -1 equals no i, so such a case requires all three titles to lack the
            // mark.
            EXPECT_EQ(items[i].title.startsWith(QStringLiteral("✓ ")), i == c.checkedIndex) << c.limit << " " << i;
        }
    }
    EXPECT_EQ(ShellText::speedCapItems(0)[0].title, "✓ Unlimited Speed");
    EXPECT_EQ(ShellText::speedCapItems(0)[1].title, "Cap 10 MB/s");
}

// One byte per second is the smallest speed that counts as activity: it fills the icon and adds
// the rate to the tool tip, even though that rate rounds to 0.0 KB/s.
TEST(ShellText, TrayIconAndToolTip)
{
    EXPECT_FALSE(ShellText::trayIconFilled(0));
    EXPECT_TRUE(ShellText::trayIconFilled(1));
    EXPECT_EQ(ShellText::trayToolTip(0), "Fernwake");
    EXPECT_EQ(ShellText::trayToolTip(1), "Fernwake · 0.0 KB/s");
}

TEST(ShellText, EngineCardFigures)
{
    // The app's and the daemon's memory are added before rounding: 250.7 + 40.6 = 291.3, shown as
    // 291.
    RuntimeMemoryTelemetry big;
    big.appResidentMB = 250.7;
    big.daemonResidentMB = 40.6;
    EXPECT_EQ(ShellText::expandedMemoryText(big), "291 MB");
    EXPECT_EQ(ShellText::compactMemoryHelp(big), "RAM 291 MB");
    // The two texts differ for small readings: 6.2 MB is shown as 18 MB on the expanded card but
    // as 6 MB in the compact help. Building both from one shared figure would break one of them.
    RuntimeMemoryTelemetry small;
    small.appResidentMB = 6.2;
    EXPECT_EQ(ShellText::expandedMemoryText(small), "18 MB");
    EXPECT_EQ(ShellText::compactMemoryHelp(small), "RAM 6 MB");
    EXPECT_EQ(ShellText::compactMemoryHelp(RuntimeMemoryTelemetry{}), "RAM 0 MB");

    // A bound VPN interface takes the line even though free space is known. Without an interface
    // the free space and ratio appear, and without either the kind is none.
    const auto vpn =
        ShellText::engineCardSecondLine(QStringLiteral("wg0"), QStringLiteral("12 GB free"), stats(true, 0, 0));
    EXPECT_EQ(vpn.kind, ShellText::EngineCardSecondLine::Kind::vpn);
    EXPECT_EQ(vpn.text, "VPN wg0");
    const auto space = ShellText::engineCardSecondLine({}, QStringLiteral("12 GB free"), stats(true, 0, 0));
    EXPECT_EQ(space.text, "12 GB free · Ratio 0.00");
    EXPECT_EQ(ShellText::engineCardSecondLine({}, std::nullopt, stats(true, 0, 0)).kind,
        ShellText::EngineCardSecondLine::Kind::none);
    EXPECT_EQ(ShellText::companionButtonTitle(false), "Add Glowreel");
    EXPECT_EQ(ShellText::companionCompactHelp(false), "Get Glowreel Free");
    EXPECT_EQ(ShellText::companionButtonTitle(true), "Glowreel Linked");
}

TEST(ShellText, UpdatePillAndMenuItem)
{
    using Form = ShellText::UpdatePillForm;
    const auto available = AppUpdateState::available(release("1.2.0"));
    const auto downloading = AppUpdateState::downloading(0.57, QStringLiteral("1.2.0"));
    StagedAppUpdate staged;
    staged.release = release("1.2.0");
    const auto ready = AppUpdateState::readyToRestart(staged);

    // The flag matters only to the progress form, which gives way to none when it is set; the
    // offer and the restart, which wait for the user, stay in both cases.
    EXPECT_EQ(ShellText::updatePillForm(available, false), Form::offer);
    EXPECT_EQ(ShellText::updatePillForm(available, true), Form::offer);
    EXPECT_EQ(ShellText::updatePillForm(downloading, false), Form::progress);
    EXPECT_EQ(ShellText::updatePillForm(downloading, true), Form::none);
    EXPECT_EQ(ShellText::updatePillForm(ready, true), Form::restart);
    // These states get no pill, not even the failed one; the menu item remains the way to try
    // again.
    for (const auto& quiet : {AppUpdateState::checking(), AppUpdateState::verifying(QStringLiteral("1.2.0")),
             AppUpdateState::upToDate(QStringLiteral("1.1.2")), AppUpdateState::failed(QStringLiteral("x")),
             AppUpdateState::idle()}) {
        EXPECT_EQ(ShellText::updatePillForm(quiet, false), Form::none);
    }
    EXPECT_EQ(ShellText::updateOfferTitle(available), "Update v1.2.0");
    EXPECT_EQ(ShellText::updateProgressTitle(downloading), "Updating v1.2.0…");
    // In floating point 0.57 * 100 comes out just below 57, and the fraction is dropped, so 56% is
    // the intended result. Rounding instead would break this line.
    EXPECT_EQ(ShellText::updateProgressPercent(0.57), "56%");
    EXPECT_EQ(ShellText::updateProgressPercent(0.01), "1%");
    EXPECT_EQ(ShellText::updateProgressPercent(0.99), "99%");
    EXPECT_EQ(ShellText::updateRestartTitle(ready), "Restart (v1.2.0)");

    // The item is disabled while a check, a download or a verification runs. It stays enabled
    // after a failure, and an available update keeps the ordinary title because only a staged one
    // offers the restart.
    EXPECT_EQ(ShellText::updateMenuItem(ready).title, "Restart to Update (v1.2.0)…");
    EXPECT_TRUE(ShellText::updateMenuItem(ready).enabled);
    EXPECT_FALSE(ShellText::updateMenuItem(downloading).enabled);
    EXPECT_FALSE(ShellText::updateMenuItem(AppUpdateState::checking()).enabled);
    EXPECT_FALSE(ShellText::updateMenuItem(AppUpdateState::verifying(QStringLiteral("1.2.0"))).enabled);
    EXPECT_TRUE(ShellText::updateMenuItem(AppUpdateState::failed(QStringLiteral("x"))).enabled);
    EXPECT_EQ(ShellText::updateMenuItem(available).title, "Check for Updates…");
}

TEST(ShellText, PromptAndDialogTextsInsertTitlesAsTheyAre)
{
    EXPECT_TRUE(ShellText::installPromptMessage(QStringLiteral("Show S01E02"))
                    .startsWith(QStringLiteral("Start watching “Show S01E02” at 3% downloaded.")));
    // An empty title leaves empty quotation marks; no substitute name is put in.
    EXPECT_TRUE(ShellText::installPromptMessage({}).startsWith(QStringLiteral("Start watching “” at")));
    EXPECT_EQ(ShellText::deleteDialogMessage(transfer(TransferPhase::seeding, 1, 1)),
        "This permanently deletes “Show S01E02” from /home/me/Downloads.");
    // Without a transfer there is nothing to name, so the message is empty and not a sentence with
    // gaps.
    EXPECT_EQ(ShellText::deleteDialogMessage(std::nullopt), "");
    // Texts that named the Mac take their Linux counterpart, the rest word for word.
    EXPECT_EQ(ShellText::deleteDialogTitle(), "Delete downloaded files from this computer?");
    EXPECT_EQ(ShellText::installPromptSubtitle(), "17 MB Native Linux Player · Free");
}

TEST(SidebarLayout, FormAndWidth)
{
    using SidebarLayout::effectiveForm;
    using SidebarLayout::resolvedWidth;
    // The arguments are the chosen form, the dragged width if there is one, and the window width.
    // With no dragged width, an expanded sidebar falls back to compact below 940.
    EXPECT_EQ(effectiveForm(SidebarForm::expanded, std::nullopt, 939), SidebarForm::compact);
    EXPECT_EQ(resolvedWidth(SidebarForm::compact, std::nullopt, 939), 68);
    EXPECT_EQ(effectiveForm(SidebarForm::expanded, std::nullopt, 940), SidebarForm::expanded);
    EXPECT_EQ(resolvedWidth(SidebarForm::expanded, std::nullopt, 940), 196);
    // A dragged width overrides that fallback: the sidebar stays expanded at 900. It does not
    // override a compact choice, as the 200.0 case below shows.
    EXPECT_EQ(effectiveForm(SidebarForm::expanded, 150.0, 900), SidebarForm::expanded);
    EXPECT_EQ(effectiveForm(SidebarForm::hidden, std::nullopt, 1400), SidebarForm::hidden);
    EXPECT_EQ(effectiveForm(SidebarForm::compact, 200.0, 1400), SidebarForm::compact);
    // Without a dragged width the expanded sidebar follows the window: 196 at 940, 217 at 1240,
    // 232 at 1400.
    EXPECT_DOUBLE_EQ(resolvedWidth(SidebarForm::expanded, std::nullopt, 1240), 217);
    EXPECT_DOUBLE_EQ(resolvedWidth(SidebarForm::expanded, std::nullopt, 1400), 232);
    // A dragged width is held between 188 and 264, a wider range than the automatic widths seen
    // above. Hidden gives 0 whatever width is stored.
    EXPECT_DOUBLE_EQ(resolvedWidth(SidebarForm::expanded, 300.0, 1400), 264);
    EXPECT_DOUBLE_EQ(resolvedWidth(SidebarForm::expanded, 150.0, 1400), 188);
    EXPECT_DOUBLE_EQ(resolvedWidth(SidebarForm::hidden, 150.0, 1400), 0);
}

TEST(SidebarLayout, DragSteps)
{
    using SidebarLayout::dragStep;
    // The pointer position x is start plus translation. Below 44 the sidebar hides, from 44 up to
    // but not including 136 it is compact, and from 136 it is expanded with x held to 188..264.
    // For example 217 - 30 = 187 becomes 188, and 68 + 400 = 468 becomes 264. An empty form means
    // the choice is left alone; an empty width means no dragged width results.
    struct Case {
        double start, translation;
        SidebarForm chosen;
        std::optional<SidebarForm> form;
        std::optional<double> width;
    } cases[] = {
        {217, -30, SidebarForm::expanded, std::nullopt, 188},
        {217, -90, SidebarForm::expanded, SidebarForm::compact, std::nullopt},
        {217, -180, SidebarForm::expanded, SidebarForm::hidden, std::nullopt},
        {68, 70, SidebarForm::compact, SidebarForm::expanded, 188},
        {68, 400, SidebarForm::compact, SidebarForm::expanded, 264},
        {68, -25, SidebarForm::compact, SidebarForm::hidden, std::nullopt}, // x = 43
        {68, -24, SidebarForm::compact, SidebarForm::compact, std::nullopt}, // x = 44
        {217, -81, SidebarForm::expanded, std::nullopt, 188}, // x = 136 keeps an expanded choice as it is
    };
    for (const auto& c : cases) {
        const auto step = dragStep(c.start, c.translation, c.chosen);
        EXPECT_EQ(step.setForm, c.form) << c.start << " " << c.translation;
        EXPECT_EQ(step.customWidth, c.width) << c.start << " " << c.translation;
    }
    // Both limits belong to the larger form, and they hold from the other starting form as well:
    // exactly 44 is compact, exactly 136 is expanded.
    EXPECT_EQ(dragStep(100, -56, SidebarForm::expanded).setForm, SidebarForm::compact); // x = 44
    EXPECT_EQ(dragStep(100, 36, SidebarForm::compact).setForm, SidebarForm::expanded); // x = 136
    EXPECT_EQ(SidebarLayout::toggledForm(SidebarForm::compact), SidebarForm::expanded);
    EXPECT_EQ(SidebarLayout::toggledForm(SidebarForm::expanded), SidebarForm::compact);
}

TEST(MenuCommands, TitlesAndLinuxShortcuts)
{
    // The map is sorted by title, so the order of the menus is collected separately in a list.
    QMap<QString, QString> shortcuts;
    QStringList order;
    for (const MenuDefinition& menu : menuLayout()) {
        order.append(menu.title);
        for (const MenuItemDefinition& item : menu.items) {
            if (item.command) {
                // PortableText gives the same key names in each locale and on each platform;
                // NativeText could be translated and would break the comparisons below.
                shortcuts.insert(item.title, item.shortcut.toString(QKeySequence::PortableText));
            }
        }
    }
    EXPECT_EQ(order, (QStringList{"Fernwake", "File", "Transfers"}));
    EXPECT_EQ(shortcuts.value("Open .torrent File…"), "Ctrl+O");
    EXPECT_EQ(shortcuts.value("Add Magnet or Torrent URL…"), "Ctrl+L");
    EXPECT_EQ(shortcuts.value("Paste Magnet from Clipboard"), "Ctrl+Shift+V");
    EXPECT_EQ(shortcuts.value("Add Podcast-Style RSS Rule…"), "Ctrl+Shift+N");
    EXPECT_EQ(shortcuts.value("Pause All Transfers"), "Ctrl+Alt+P");
    EXPECT_EQ(shortcuts.value("Resume All Transfers"), "Ctrl+Alt+R");
    EXPECT_EQ(shortcuts.value("Sync RSS Subscriptions Now"), "Ctrl+R");
    EXPECT_EQ(shortcuts.value("Toggle Clean Titles / Raw Filenames"), "Ctrl+Shift+D");
    EXPECT_EQ(shortcuts.value("Toggle Sidebar"), "Ctrl+\\");
    EXPECT_EQ(shortcuts.value("Quit Fernwake"), "Ctrl+Q");
    EXPECT_EQ(shortcuts.value("Check for Updates…"), "");
    // No two commands share a shortcut (Ctrl+R and Ctrl+Alt+R are distinct; no Ctrl+N).
    QStringList taken;
    for (const QString& s : shortcuts) {
        // Commands without a shortcut all yield an empty string, which must not count as a clash.
        if (!s.isEmpty()) {
            EXPECT_FALSE(taken.contains(s)) << s.toStdString();
            taken.append(s);
        }
    }
    EXPECT_FALSE(taken.contains("Ctrl+N"));
}

TEST(DropParsing, UriListsInOrderAndPlainTextRefused)
{
    // Of the six lines here, the comment, the blank line and the one that is no URL are skipped,
    // leaving three in their original order. The %20 must come back as a space in the local path.
    QMimeData files;
    files.setData("text/uri-list",
        "# comment\r\nfile:///tmp/a.torrent\r\n\r\nnot a url at "
        "all\r\nmagnet:?xt=urn:btih:abc\r\nfile:///tmp/c%20d.torrent\r\n");
    EXPECT_TRUE(DropParsing::acceptsDrag(files));
    const auto urls = DropParsing::droppedURLs(files);
    ASSERT_EQ(urls.size(), 3);
    EXPECT_EQ(urls[0], QUrl::fromLocalFile("/tmp/a.torrent"));
    EXPECT_EQ(urls[1].scheme(), "magnet");
    EXPECT_EQ(urls[2].toLocalFile(), "/tmp/c d.torrent");

    // setText() offers only plain text, so even a valid magnet link is refused: the format
    // decides, not the content.
    QMimeData text;
    text.setText(QStringLiteral("magnet:?xt=urn:btih:abc"));
    EXPECT_FALSE(DropParsing::acceptsDrag(text));
    EXPECT_TRUE(DropParsing::droppedURLs(text).isEmpty());

    // The drag is accepted because the format is present, yet the list holds no URL. Code that
    // handles a drop therefore has to cope with an empty result after an accepted drag.
    QMimeData nothing;
    nothing.setData("text/uri-list", "# only a comment\r\n");
    EXPECT_TRUE(DropParsing::acceptsDrag(nothing));
    EXPECT_TRUE(DropParsing::droppedURLs(nothing).isEmpty());
}
