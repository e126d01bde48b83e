/*
 * Checks the decisions behind the settings screen and its update card without opening either.
 * SettingsDraft holds an editable copy of the engine configuration: the first appear() fills it,
 * edit() changes it, configChanged() overwrites it with a record changed elsewhere, and
 * isSaveEnabled() compares it with the applied one. The other tests call functions that keep no
 * state and turn values into row texts, picker entries, ratio steps and update controls.
 */
#include "screens/settings/SettingsRules.h"

#include <gtest/gtest.h>

#include <limits>

using namespace fernwake;

namespace {

EngineConfiguration applied()
{
    EngineConfiguration config;
    config.defaultDownloadFolder = QStringLiteral("/data/downloads");
    config.listenPort = 51413;
    // A bound interface gives the edit that clears the binding something to change.
    config.bindNetworkInterface = QStringLiteral("wg0");
    return config;
}

NetworkInterfaceOption iface(const QString& name, const QString& address, bool vpn)
{
    return {name, address, address, vpn};
}

} // namespace

TEST(SettingsDraft, StartsFromTheBuiltInRecordUntilItFirstAppears)
{
    SettingsDraft model;
    EXPECT_FALSE(model.didLoad());
    // The built-in record itself; its values are pinned by the configuration's own tests.
    EXPECT_EQ(model.draft(), EngineConfiguration());

    // The first appearance copies the applied record; later ones leave the edits alone.
    model.appear(applied());
    EXPECT_TRUE(model.didLoad());
    EXPECT_EQ(model.draft(), applied());
    EXPECT_FALSE(model.isSaveEnabled(applied()));
    // Settings that could not be read hold the engine until they are saved, unchanged or not.
    EXPECT_TRUE(model.isSaveEnabled(applied(), true));
    model.edit().uploadLimitKBps = 80;
    model.appear(applied());
    EXPECT_EQ(model.draft().uploadLimitKBps, 80);
}

TEST(SettingsDraft, SaveFollowsEveryFieldAndEditingBackDisablesIt)
{
    SettingsDraft model;
    model.appear(applied());
    // Each edit must differ from the value in applied(), or Save would stay off. Values are
    // compared as they stand, without trimming or range checks, so -3 for a limit and a single
    // space for the proxy count as changes. A new field needs an entry here to be covered.
    const QList<std::function<void(EngineConfiguration&)>> edits{
        [](EngineConfiguration& c) { c.defaultDownloadFolder = QStringLiteral("/other"); },
        [](EngineConfiguration& c) { c.watchFolder = QStringLiteral("/watch"); },
        [](EngineConfiguration& c) { c.downloadLimitKBps = 1; },
        [](EngineConfiguration& c) { c.uploadLimitKBps = -3; },
        [](EngineConfiguration& c) { c.targetSeedRatio = 2.5; },
        [](EngineConfiguration& c) { c.autoPauseAtRatio = true; },
        [](EngineConfiguration& c) { c.enableDHT = false; },
        [](EngineConfiguration& c) { c.enableUPnP = false; },
        [](EngineConfiguration& c) { c.enableUTP = false; },
        [](EngineConfiguration& c) { c.bindNetworkInterface.clear(); },
        [](EngineConfiguration& c) { c.socks5ProxyURL = QStringLiteral(" "); },
        [](EngineConfiguration& c) { c.blocklistURL = QStringLiteral("x"); },
        [](EngineConfiguration& c) { c.rssRefreshMinutes = 0; },
        [](EngineConfiguration& c) { c.streamReadySequentialFocus = false; },
        [](EngineConfiguration& c) { c.sleepEngineWhenIdle = false; },
    };
    for (qsizetype i = 0; i < edits.size(); ++i) {
        edits[i](model.edit());
        EXPECT_TRUE(model.isSaveEnabled(applied())) << "edit " << i;
        // Putting the whole record back makes each edit stand alone, and shows that Save depends
        // on the values and not on whether something was touched.
        model.edit() = applied();
        EXPECT_FALSE(model.isSaveEnabled(applied())) << "edit " << i;
    }
}

TEST(SettingsDraft, AnOutsideChangeReplacesUnsavedEdits)
{
    SettingsDraft model;
    model.appear(applied());
    model.edit().uploadLimitKBps = 300;
    model.edit().socks5ProxyURL = QStringLiteral("socks5://typed");

    // The outside record is the applied one plus a download limit, so the typed proxy and upload
    // limit are gone once the draft equals it. The call returns true when the new record was taken
    // over.
    EngineConfiguration fromMenu = applied();
    fromMenu.downloadLimitKBps = 500;
    EXPECT_TRUE(model.configChanged(fromMenu));
    EXPECT_EQ(model.draft(), fromMenu);
    EXPECT_FALSE(model.isSaveEnabled(fromMenu));
    // The same value again changes nothing.
    EXPECT_FALSE(model.configChanged(fromMenu));
}

TEST(SettingsRules, FolderRowsShowOpenAndClearOnlyWhereAllowedAndSet)
{
    struct Case {
        QString path;
        bool allowClear;
        bool allowReveal;
        QString shown;
        bool open;
        bool clear;
    };
    // Each button needs two things, permission for the row and a path that is set; the rows with
    // an empty path keep the permission and lose the button.
    const QList<Case> cases{
        {QStringLiteral("/d/Fernwake"), false, true, QStringLiteral("/d/Fernwake"), true, false}, // download row
        {QString(), false, true, QStringLiteral("Disabled"), false, false},
        {QStringLiteral("/watch"), true, false, QStringLiteral("/watch"), false, true}, // watch row
        {QString(), true, false, QStringLiteral("Disabled"), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(folderPathText(c.path), c.shown);
        EXPECT_EQ(folderRowShowsOpen(c.path, c.allowReveal), c.open) << c.path.toStdString();
        EXPECT_EQ(folderRowShowsClear(c.path, c.allowClear), c.clear) << c.path.toStdString();
    }
}

TEST(SettingsRules, InterfacePickerListsAutomaticThenInterfacesThenAnOfflineBinding)
{
    const QList<NetworkInterfaceOption> up{
        iface(QStringLiteral("eth0"), QStringLiteral("192.168.1.4"), false),
        iface(QStringLiteral("wg0"), QStringLiteral("10.2.0.2"), true),
    };
    const QList<InterfacePickerEntry> unbound = interfacePickerEntries(up, QString());
    ASSERT_EQ(unbound.size(), 3);
    // The outer parentheses keep the commas between the braces from splitting the macro's
    // arguments. The automatic entry carries an empty name, which is also the value of an unset
    // binding, so looking up the empty name gives index 0.
    EXPECT_EQ(unbound[0], (InterfacePickerEntry{QStringLiteral("Automatic (All Interfaces)"), QString()}));
    EXPECT_EQ(unbound[1], (InterfacePickerEntry{QStringLiteral("eth0 (192.168.1.4)"), QStringLiteral("eth0")}));
    EXPECT_EQ(unbound[2], (InterfacePickerEntry{QStringLiteral("wg0 · VPN (10.2.0.2)"), QStringLiteral("wg0")}));
    EXPECT_EQ(selectedInterfaceEntry(unbound, QString()), 0);

    // wg0 is already listed, so no entry is added, and its index is 2 because the automatic entry
    // shifts the interfaces by one.
    const QList<InterfacePickerEntry> boundUp = interfacePickerEntries(up, QStringLiteral("wg0"));
    EXPECT_EQ(boundUp.size(), 3);
    EXPECT_EQ(selectedInterfaceEntry(boundUp, QStringLiteral("wg0")), 2);

    // A tunnel that is down stays listed and selected; a name differing only in case is not a match.
    const QList<InterfacePickerEntry> offline = interfacePickerEntries(up, QStringLiteral("WG0"));
    // One automatic entry, two interfaces and one offline binding make four; the offline one goes
    // last, at index 3.
    ASSERT_EQ(offline.size(), 4);
    EXPECT_EQ(offline[3], (InterfacePickerEntry{QStringLiteral("WG0 (Offline)"), QStringLiteral("WG0")}));
    EXPECT_EQ(selectedInterfaceEntry(offline, QStringLiteral("WG0")), 3);

    const QList<InterfacePickerEntry> none = interfacePickerEntries({}, QStringLiteral("utun4"));
    ASSERT_EQ(none.size(), 2);
    EXPECT_EQ(none[1].text, QStringLiteral("utun4 (Offline)"));
}

TEST(SettingsRules, IntegersReadAndShowInTheUsersLocale)
{
    // Explicit locales keep the results independent of the machine's own settings.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(formatLocaleInteger(1500, english), QStringLiteral("1,500"));
    EXPECT_EQ(formatLocaleInteger(1500, german), QStringLiteral("1.500"));
    EXPECT_EQ(formatLocaleInteger(-20, english), QStringLiteral("-20"));

    struct Case {
        QString text;
        QLocale locale;
        std::optional<qint64> value;
    };
    // The grouping sign depends on the locale: 1,500 in English and 1.500 in German are the same
    // number. The whole trimmed text has to be a number, so 12abc is refused and not cut to 12.
    // Unreadable text gives nullopt rather than 0, because 0 is a valid entry.
    const QList<Case> cases{
        {QStringLiteral("0"), english, 0},
        {QStringLiteral("  2000 "), english, 2000},
        {QStringLiteral("1,500"), english, 1500},
        {QStringLiteral("1.500"), german, 1500},
        {QStringLiteral("-7"), english, -7},
        {QString(), english, std::nullopt},
        {QStringLiteral("   "), english, std::nullopt},
        {QStringLiteral("12.5"), english, std::nullopt},
        {QStringLiteral("abc"), english, std::nullopt},
        {QStringLiteral("12abc"), english, std::nullopt},
        {QStringLiteral("-"), english, std::nullopt},
        // Beyond a 64-bit whole number: not a number the field can hold.
        {QStringLiteral("99999999999999999999"), english, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseLocaleInteger(c.text, c.locale), c.value) << c.text.toStdString();
}

TEST(SettingsRules, SeedRatioStepperHoldsItsBoundsInHalfSteps)
{
    EXPECT_EQ(SeedRatioStepper::increment(2.0), 2.5);
    EXPECT_EQ(SeedRatioStepper::decrement(2.0), 1.5);
    EXPECT_EQ(SeedRatioStepper::increment(9.5), 10.0);
    EXPECT_EQ(SeedRatioStepper::increment(10.0), 10.0);
    EXPECT_EQ(SeedRatioStepper::decrement(0.5), 0.5);
    // The result is held to the lower bound: 0.7 - 0.5 = 0.2 is lifted to 0.5.
    EXPECT_EQ(SeedRatioStepper::decrement(0.7), 0.5);
    // A stored ratio outside the range (0 is a valid setting) steps back into it.
    EXPECT_EQ(SeedRatioStepper::increment(0.0), 0.5);
    EXPECT_FALSE(SeedRatioStepper::canIncrement(10.0));
    EXPECT_TRUE(SeedRatioStepper::canIncrement(9.5));
    EXPECT_FALSE(SeedRatioStepper::canDecrement(0.5));
    EXPECT_TRUE(SeedRatioStepper::canDecrement(1.0));

    // Thirty steps overshoot on purpose: 2.0 reaches 10 after 16, and the other 14 must leave it
    // there; the way down to 0.5 takes 19. Halves are exact in binary, so no error builds up and
    // plain equality works.
    double ratio = 2.0;
    for (int i = 0; i < 30; ++i)
        ratio = SeedRatioStepper::increment(ratio);
    EXPECT_EQ(ratio, 10.0);
    for (int i = 0; i < 30; ++i)
        ratio = SeedRatioStepper::decrement(ratio);
    EXPECT_EQ(ratio, 0.5);

    EXPECT_EQ(SeedRatioStepper::label(2.0), QStringLiteral("2.0x"));
    EXPECT_EQ(SeedRatioStepper::label(10.0), QStringLiteral("10.0x"));
    EXPECT_EQ(SeedRatioStepper::label(0.5), QStringLiteral("0.5x"));

    // The stepper is usable only while pausing at a ratio is switched on.
    EngineConfiguration draft;
    draft.autoPauseAtRatio = false;
    EXPECT_FALSE(SeedRatioStepper::isEnabled(draft));
    draft.autoPauseAtRatio = true;
    EXPECT_TRUE(SeedRatioStepper::isEnabled(draft));
}

TEST(UpdateCardRules, OneStatusLineAndOneControlPerState)
{
    RuntimeMemoryTelemetry telemetry;
    // The parts add up to 53.5 and the texts below show 53, so the sum is cut and not rounded.
    telemetry.appResidentMB = 42.9;
    telemetry.daemonResidentMB = 10.6;
    AppReleaseInfo release;
    release.version = QStringLiteral("1.2.0");
    // A version different from that of the available release makes a mix-up between the two
    // visible.
    StagedAppUpdate staged;
    staged.release.version = QStringLiteral("1.3.1");

    struct Case {
        AppUpdateState state;
        QString subtitle;
        UpdateActionControl control;
    };
    // Only the resting states, idle and up to date, add the memory figure. Busy states show a
    // spinner in place of a button, and a failure offers the check again, with its message as the
    // whole line even when that is empty.
    const QList<Case> cases{
        {AppUpdateState::idle(), QStringLiteral("Direct signed Linux release · RAM 53 MB"),
            UpdateActionControl::checkForUpdates},
        {AppUpdateState::checking(), QStringLiteral("Checking for updates…"), UpdateActionControl::spinner},
        {AppUpdateState::upToDate(QStringLiteral("1.1.2")), QStringLiteral("Up to date (v1.1.2) · RAM 53 MB"),
            UpdateActionControl::checkForUpdates},
        {AppUpdateState::available(release), QStringLiteral("Version 1.2.0 available"),
            UpdateActionControl::downloadUpdate},
        {AppUpdateState::downloading(0.01, QStringLiteral("1.2.0")), QStringLiteral("Downloading v1.2.0 (1%)…"),
            UpdateActionControl::spinner},
        {AppUpdateState::downloading(0.999, QStringLiteral("1.2.0")), QStringLiteral("Downloading v1.2.0 (99%)…"),
            UpdateActionControl::spinner},
        {AppUpdateState::downloading(1.0, QStringLiteral("1.2.0")), QStringLiteral("Downloading v1.2.0 (100%)…"),
            UpdateActionControl::spinner},
        {AppUpdateState::verifying(QStringLiteral("1.2.0")),
            QStringLiteral("Verifying SHA-256 & release signature for v1.2.0…"), UpdateActionControl::spinner},
        // The staged release's version, not the running one.
        {AppUpdateState::readyToRestart(staged), QStringLiteral("v1.3.1 verified and ready"),
            UpdateActionControl::restartToUpdate},
        {AppUpdateState::failed(QStringLiteral("Update server returned HTTP 503.")),
            QStringLiteral("Update server returned HTTP 503."), UpdateActionControl::checkForUpdates},
        {AppUpdateState::failed(QString()), QString(), UpdateActionControl::checkForUpdates},
        // A message carrying placeholders is shown as it stands.
        {AppUpdateState::failed(QStringLiteral("50% %1 done")), QStringLiteral("50% %1 done"),
            UpdateActionControl::checkForUpdates},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(updateStatusSubtitle(c.state, telemetry), c.subtitle);
        EXPECT_EQ(updateActionControl(c.state), c.control) << c.subtitle.toStdString();
    }
    EXPECT_EQ(updateActionTitle(UpdateActionControl::checkForUpdates), QStringLiteral("Check for Updates"));
    EXPECT_EQ(updateActionTitle(UpdateActionControl::downloadUpdate), QStringLiteral("Download Update"));
    EXPECT_EQ(updateActionTitle(UpdateActionControl::restartToUpdate), QStringLiteral("Restart to Update"));
    EXPECT_EQ(updateVersionLine(QStringLiteral("1.1.2")), QStringLiteral("Fernwake v1.1.2"));
}

TEST(UpdateCardRules, RAMFigureIsTheWholeSumWithoutAFloor)
{
    RuntimeMemoryTelemetry telemetry;
    telemetry.appResidentMB = 42.4;
    telemetry.daemonResidentMB = 0; // the engine sleeps
    EXPECT_EQ(updateCardRAMFigure(telemetry), 42);
    telemetry.appResidentMB = 0;
    EXPECT_EQ(updateCardRAMFigure(telemetry), 0);
    telemetry.appResidentMB = 99.99;
    telemetry.daemonResidentMB = 0.5;
    // The sum is formed before the fraction is cut: 99.99 + 0.5 = 100.49 gives 100, where cutting
    // each part first would give 99.
    EXPECT_EQ(updateCardRAMFigure(telemetry), 100);
    // Converting NaN to an integer is undefined in C++, so a plain cast could not be relied on for
    // this 0. The whole figure becomes 0 although the engine still reports 0.5.
    telemetry.appResidentMB = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(updateCardRAMFigure(telemetry), 0);

    EXPECT_EQ(updateDownloadPercent(0.0), 0);
    EXPECT_EQ(updateDownloadPercent(0.5), 50);
    // Cutting 99.9 to 99 keeps an unfinished download from reading 100%. Infinity gives 0, as NaN
    // does for the memory figure.
    EXPECT_EQ(updateDownloadPercent(0.999), 99);
    EXPECT_EQ(updateDownloadPercent(1.0), 100);
    EXPECT_EQ(updateDownloadPercent(std::numeric_limits<double>::infinity()), 0);
}
