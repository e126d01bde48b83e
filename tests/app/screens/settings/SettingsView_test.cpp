// The settings screen over the real controller and the real bundled engine on loopback: edits typed and
// clicked into the form, Save and the engine restart it causes (or not), the controller's rejections,
// outside changes, the interface picker, folder rows, the stepper and the section switch.

#include "fakes/EngineTestSupport.h"
#include "harness/ControllerHarness.h"

#include "kit/KitPopUpPicker.h"
#include "kit/KitStepper.h"
#include "screens/settings/SettingsView.h"

#include "kit/KitMotion.h"
#include "kit/KitSwitch.h"
#include "kit/MetallicPageHeader.h"
#include "shell/MainWindowView.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

QStringList commandLineOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray& part : file.readAll().split('\0'))
        arguments << QString::fromLocal8Bit(part);
    return arguments;
}

// The value that follows `option` on the command line, or empty.
QString optionValue(const QStringList& arguments, const QString& option)
{
    const qsizetype at = arguments.indexOf(option);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
}

// Replaces the field's text the way a user does: select everything, type.
void retype(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
}

void click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

class SettingsViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        KitAnimations::setEnabled(false);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void SetUp() override
    {
        config = h.baseConfig();
        // An idle engine would otherwise be put to sleep between the snapshots the tests take.
        config.sleepEngineWhenIdle = false;
        h.storeConfig(config);
    }

    // The folders the screen showed in the file manager, through the recording desktop calls.
    QStringList openedFolders() const
    {
        QStringList folders;
        for (const RecordingPlatformCalls::Call& call : h.platform->callsNamed(QStringLiteral("openURL")))
            folders << call.urls.constFirst().toLocalFile();
        return folders;
    }
    // What the next folder chooser answers: the folder, or nullopt for Cancel.
    void answerChooser(const std::optional<QString>& folder)
    {
        h.platform->panelAnswers = {folder ? QList<QUrl>{QUrl::fromLocalFile(*folder)} : QList<QUrl>{}};
    }

    // The controller with the engine running, and the screen shown over it.
    AppState& startWithEngine()
    {
        AppState& s = h.start();
        h.snapshot();
        EXPECT_TRUE(waitUntil([&] { return s.globalStats().isDaemonOnline; })) << s.daemonErrorMessage().value_or("");
        return s;
    }

    SettingsView& show(AppState& s)
    {
        view = std::make_unique<SettingsView>(s);
        view->resize(1000, 900);
        view->show();
        return *view;
    }

    qint64 enginePID() const { return h.daemon->currentPID().value_or(-1); }

    // Presses Save and waits for the controller's answer (a toast).
    void pressSaveAndWait()
    {
        const qsizetype before = h.toasts.size();
        ASSERT_TRUE(view->saveButton()->isEnabled());
        click(view->saveButton());
        ASSERT_TRUE(waitUntil([&] { return h.toasts.size() > before; }, std::chrono::seconds(60)));
    }

    ControllerHarness h;
    EngineConfiguration config;
    std::unique_ptr<SettingsView> view;
};

} // namespace

TEST_F(SettingsViewTest, AnEngineFacingEditSavedRestartsTheEngineWithIt)
{
    if (!bundledEngineBuilt())
        GTEST_SKIP() << "the bundled engine is not built";
    AppState& s = startWithEngine();
    const qint64 firstPID = enginePID();
    ASSERT_GT(firstPID, 0);
    SettingsView& v = show(s);
    EXPECT_TRUE(v.didLoad());
    EXPECT_EQ(v.draft(), s.config());
    EXPECT_FALSE(v.saveButton()->isEnabled());
    EXPECT_EQ(v.downloadCapField()->text(), QStringLiteral("0"));

    // Typing a value enables Save; typing the applied value back disables it again.
    retype(v.downloadCapField(), QStringLiteral("2500"));
    EXPECT_EQ(v.draft().downloadLimitKBps, 2500);
    EXPECT_TRUE(v.saveButton()->isEnabled());
    retype(v.downloadCapField(), QStringLiteral("0"));
    EXPECT_FALSE(v.saveButton()->isEnabled());
    retype(v.downloadCapField(), QStringLiteral("2500"));
    EXPECT_EQ(v.draft().downloadLimitKBps, 2500);

    pressSaveAndWait();
    EXPECT_EQ(h.toasts.back().message, QStringLiteral("Settings saved."));
    EXPECT_FALSE(h.toasts.back().isError);
    EXPECT_EQ(s.config().downloadLimitKBps, 2500);
    // The engine was relaunched with the new limit, in bytes per second, and the same listen port.
    const qint64 secondPID = enginePID();
    ASSERT_GT(secondPID, 0);
    EXPECT_NE(secondPID, firstPID);
    const QStringList arguments = commandLineOf(secondPID);
    EXPECT_EQ(optionValue(arguments, QStringLiteral("--ratelimit-download")), QStringLiteral("2560000"))
        << arguments.join(' ');
    EXPECT_EQ(s.config().listenPort, config.listenPort);
    // The applied record flows back: the field shows it in the locale's format and Save is off.
    QTest::keyClick(v.downloadCapField(), Qt::Key_Return);
    EXPECT_EQ(v.downloadCapField()->text(), QStringLiteral("2,500"));
    EXPECT_FALSE(v.saveButton()->isEnabled());
}

TEST_F(SettingsViewTest, EditsThatTheEngineDoesNotSeeAreSavedAndApplied)
{
    if (!bundledEngineBuilt())
        GTEST_SKIP() << "the bundled engine is not built";
    AppState& s = startWithEngine();
    SettingsView& v = show(s);

    // The stepper is off until auto-pause is on; it then steps in halves.
    EXPECT_FALSE(v.seedRatioStepper()->isEnabled());
    click(v.autoPauseToggle());
    EXPECT_TRUE(v.draft().autoPauseAtRatio);
    ASSERT_TRUE(v.seedRatioStepper()->isEnabled());
    QTest::mouseClick(v.seedRatioStepper(), Qt::LeftButton, {}, v.seedRatioStepper()->upRect().center().toPoint());
    EXPECT_EQ(v.draft().targetSeedRatio, 2.5);
    EXPECT_EQ(v.seedRatioStepper()->labelText(), QStringLiteral("2.5x"));
    // An interval outside the allowed range is typed as it is; the controller clamps it.
    retype(v.rssIntervalField(), QStringLiteral("0"));
    click(v.streamFocusToggle());

    pressSaveAndWait();
    EXPECT_EQ(h.toasts.back().message, QStringLiteral("Settings saved."));
    EXPECT_FALSE(h.toasts.back().isError);
    // The engine manager relaunches whenever the record it runs with differs in any field, so the engine
    // process itself may change here; it answers with the same command-line settings.
    EXPECT_TRUE(s.globalStats().isDaemonOnline);
    EXPECT_EQ(commandLineOf(enginePID()).contains(QStringLiteral("--disable-dht")), !config.enableDHT);
    EXPECT_FALSE(commandLineOf(enginePID()).contains(QStringLiteral("--ratelimit-download")));
    EXPECT_TRUE(s.config().autoPauseAtRatio);
    EXPECT_EQ(s.config().targetSeedRatio, 2.5);
    EXPECT_EQ(s.config().rssRefreshMinutes, 5);
    EXPECT_FALSE(s.config().streamReadySequentialFocus);
    EXPECT_EQ(v.rssIntervalField()->text(), QStringLiteral("5"));
    EXPECT_FALSE(v.saveButton()->isEnabled());
}

TEST_F(SettingsViewTest, RejectedAddressesShowTheControllersErrorAndKeepTheEdits)
{
    if (!bundledEngineBuilt())
        GTEST_SKIP() << "the bundled engine is not built";
    AppState& s = startWithEngine();
    const qint64 pid = enginePID();
    SettingsView& v = show(s);

    retype(v.proxyField(), QStringLiteral("http://127.0.0.1:1080"));
    pressSaveAndWait();
    EXPECT_EQ(h.toasts.back().message,
        QStringLiteral("SOCKS5 Proxy must start with socks5:// or socks5h:// (e.g. socks5://127.0.0.1:1080)."));
    EXPECT_TRUE(h.toasts.back().isError);
    EXPECT_EQ(s.config().socks5ProxyURL, QString());
    EXPECT_EQ(v.proxyField()->text(), QStringLiteral("http://127.0.0.1:1080"));
    EXPECT_TRUE(v.saveButton()->isEnabled());

    retype(v.proxyField(), QString());
    retype(v.blocklistField(), QStringLiteral("ftp://lists.example/bt.gz"));
    pressSaveAndWait();
    EXPECT_EQ(h.toasts.back().message, QStringLiteral("Blocklist URL must start with https://, http://, or file://."));
    EXPECT_TRUE(h.toasts.back().isError);
    EXPECT_EQ(v.blocklistField()->text(), QStringLiteral("ftp://lists.example/bt.gz"));
    EXPECT_TRUE(v.saveButton()->isEnabled());
    EXPECT_EQ(enginePID(), pid);

    // Only surrounding blanks differ: the applied record is equal, so nothing flows back and the typed
    // blanks stay with Save still offered.
    retype(v.blocklistField(), QStringLiteral("  "));
    pressSaveAndWait();
    EXPECT_EQ(h.toasts.back().message, QStringLiteral("Settings saved."));
    EXPECT_EQ(s.config().blocklistURL, QString());
    EXPECT_EQ(v.blocklistField()->text(), QStringLiteral("  "));
    EXPECT_TRUE(v.saveButton()->isEnabled());
    EXPECT_EQ(enginePID(), pid);
}

TEST_F(SettingsViewTest, AnOutsideChangeReplacesUnsavedEdits)
{
    if (!bundledEngineBuilt())
        GTEST_SKIP() << "the bundled engine is not built";
    AppState& s = startWithEngine();
    SettingsView& v = show(s);
    retype(v.uploadCapField(), QStringLiteral("300"));
    retype(v.proxyField(), QStringLiteral("socks5://10.0.0.1:1080"));
    ASSERT_TRUE(v.saveButton()->isEnabled());

    // A speed cap chosen from the menu bar.
    const qsizetype before = h.toasts.size();
    s.setQuickDownloadLimitKBps(700);
    EXPECT_EQ(v.draft(), s.config());
    EXPECT_EQ(v.downloadCapField()->text(), QStringLiteral("700"));
    EXPECT_EQ(v.uploadCapField()->text(), QStringLiteral("0"));
    EXPECT_EQ(v.proxyField()->text(), QString());
    EXPECT_FALSE(v.saveButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return h.toasts.size() > before; }, std::chrono::seconds(60)));
}

TEST_F(SettingsViewTest, InterfacePickerKeepsAnOfflineLockSelected)
{
    // The picker needs no engine: the bound interface is "lo" and the machine reports it.
    AppState& s = h.start(ControllerHarness::Engine::missing);
    SettingsView& v = show(s);
    PopUpPicker* picker = v.interfacePicker();
    EXPECT_EQ(picker->entryTexts(),
        (QStringList{QStringLiteral("Automatic (All Interfaces)"), QStringLiteral("lo (127.0.0.1)")}));
    EXPECT_EQ(picker->currentText(), QStringLiteral("lo (127.0.0.1)"));

    // The interface goes away: the lock stays visible and selected.
    h.interfaces.clear();
    h.snapshot();
    ASSERT_TRUE(s.availableInterfaces().isEmpty());
    EXPECT_EQ(picker->entryTexts(),
        (QStringList{QStringLiteral("Automatic (All Interfaces)"), QStringLiteral("lo (Offline)")}));
    EXPECT_EQ(picker->currentText(), QStringLiteral("lo (Offline)"));
    EXPECT_FALSE(v.saveButton()->isEnabled());

    // Choosing Automatic from the picker's menu unbinds in the working copy only.
    QMenu* menu = picker->buildMenu();
    menu->actions().at(0)->trigger();
    delete menu;
    EXPECT_EQ(v.draft().bindNetworkInterface, QString());
    EXPECT_EQ(picker->currentText(), QStringLiteral("Automatic (All Interfaces)"));
    EXPECT_EQ(picker->entryTexts().size(), 1);
    EXPECT_TRUE(v.saveButton()->isEnabled());
    EXPECT_EQ(s.config().bindNetworkInterface, QStringLiteral("lo"));
}

TEST_F(SettingsViewTest, FolderRowsOpenClearAndChoose)
{
    config.watchFolder.clear();
    h.storeConfig(config);
    AppState& s = h.start(ControllerHarness::Engine::missing);
    SettingsView& v = show(s);
    FolderPickerRow* download = v.downloadFolderRow();
    FolderPickerRow* watch = v.watchFolderRow();

    EXPECT_EQ(download->shownPathText(), s.config().defaultDownloadFolder);
    EXPECT_TRUE(download->openButton()->isVisible());
    EXPECT_FALSE(download->clearButton()->isVisible());
    EXPECT_EQ(watch->shownPathText(), QStringLiteral("Disabled"));
    EXPECT_FALSE(watch->openButton()->isVisible());
    EXPECT_FALSE(watch->clearButton()->isVisible());

    click(download->openButton());
    EXPECT_EQ(openedFolders(), QStringList{s.config().defaultDownloadFolder});

    // A cancelled chooser changes nothing. The chooser asks for one folder, starting in the downloads.
    answerChooser(std::nullopt);
    click(watch->chooseButton());
    EXPECT_EQ(v.draft(), s.config());
    const QList<RecordingPlatformCalls::Call> panels = h.platform->callsNamed(QStringLiteral("runOpenPanel"));
    ASSERT_EQ(panels.size(), 1);
    EXPECT_TRUE(panels[0].panel->canChooseDirectories);
    EXPECT_FALSE(panels[0].panel->canChooseFiles);
    EXPECT_EQ(panels[0].panel->startFolder, s.config().defaultDownloadFolder);

    const QString chosenWatch = h.temp.filePath(QStringLiteral("watch"));
    answerChooser(chosenWatch);
    click(watch->chooseButton());
    EXPECT_EQ(v.draft().watchFolder, chosenWatch);
    EXPECT_EQ(watch->shownPathText(), chosenWatch);
    EXPECT_TRUE(watch->clearButton()->isVisible());
    EXPECT_FALSE(watch->openButton()->isVisible());
    EXPECT_TRUE(v.saveButton()->isEnabled());

    click(watch->clearButton());
    EXPECT_EQ(watch->shownPathText(), QStringLiteral("Disabled"));
    EXPECT_FALSE(watch->clearButton()->isVisible());
    EXPECT_FALSE(v.saveButton()->isEnabled());

    // The download row never offers Clear, even with a path chosen.
    const QString chosenDownload = h.temp.filePath(QStringLiteral("elsewhere"));
    answerChooser(chosenDownload);
    click(download->chooseButton());
    EXPECT_EQ(download->shownPathText(), chosenDownload);
    EXPECT_FALSE(download->clearButton()->isVisible());
}

TEST_F(SettingsViewTest, StepperStopsAtItsBoundsAndTextThatIsNotANumberKeepsTheValue)
{
    config.autoPauseAtRatio = true;
    config.uploadLimitKBps = 64;
    h.storeConfig(config);
    AppState& s = h.start(ControllerHarness::Engine::missing);
    SettingsView& v = show(s);
    KitStepper* stepper = v.seedRatioStepper();
    const QPoint up = stepper->upRect().center().toPoint();
    const QPoint down = stepper->downRect().center().toPoint();
    for (int i = 0; i < 25; ++i)
        QTest::mouseClick(stepper, Qt::LeftButton, {}, up);
    EXPECT_EQ(v.draft().targetSeedRatio, 10.0);
    EXPECT_EQ(stepper->labelText(), QStringLiteral("10.0x"));
    for (int i = 0; i < 25; ++i)
        QTest::mouseClick(stepper, Qt::LeftButton, {}, down);
    EXPECT_EQ(v.draft().targetSeedRatio, 0.5);

    // With auto-pause off the stepper is disabled and the ratio keeps its value.
    click(v.autoPauseToggle());
    EXPECT_FALSE(stepper->isEnabled());
    QTest::mouseClick(stepper, Qt::LeftButton, {}, up);
    EXPECT_EQ(v.draft().targetSeedRatio, 0.5);

    // Pasted text that is not a whole number leaves the value as it was.
    QApplication::clipboard()->setText(QStringLiteral("12abc"));
    v.uploadCapField()->selectAll();
    v.uploadCapField()->paste();
    EXPECT_EQ(v.uploadCapField()->text(), QStringLiteral("12abc"));
    EXPECT_EQ(v.draft().uploadLimitKBps, 64);
    // Typed, each keystroke that leaves a whole number counts: the last good value stays.
    retype(v.uploadCapField(), QStringLiteral("12abc"));
    EXPECT_EQ(v.draft().uploadLimitKBps, 12);
    retype(v.uploadCapField(), QStringLiteral("-40"));
    EXPECT_EQ(v.draft().uploadLimitKBps, -40);
    retype(v.uploadCapField(), QStringLiteral("fast"));
    QTest::keyClick(v.uploadCapField(), Qt::Key_Return);
    EXPECT_EQ(v.uploadCapField()->text(), QStringLiteral("-40"));
    EXPECT_EQ(v.draft().uploadLimitKBps, -40);
}

TEST_F(SettingsViewTest, UnsavedEditsAreGoneAfterAVisitToAnotherSection)
{
    AppState& s = h.start(ControllerHarness::Engine::missing);
    s.setSelectedSection(AppSection::settings);
    MainWindowView window(s, ScreenSet().add(AppSection::settings, makeScreen<SettingsView>));
    window.resize(1240, 790);
    window.show();
    auto* first = qobject_cast<SettingsView*>(window.detailScreen());
    ASSERT_NE(first, nullptr) << "the settings section has no screen";
    EXPECT_EQ(first->header()->statusPill() != nullptr, s.freeDiskSpaceLabel().has_value());
    retype(first->uploadCapField(), QStringLiteral("99"));
    ASSERT_TRUE(first->saveButton()->isEnabled());

    s.setSelectedSection(AppSection::transfers);
    s.setSelectedSection(AppSection::settings);
    auto* second = qobject_cast<SettingsView*>(window.detailScreen());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->draft(), s.config());
    EXPECT_EQ(second->uploadCapField()->text(), QStringLiteral("0"));
    EXPECT_FALSE(second->saveButton()->isEnabled());
}
