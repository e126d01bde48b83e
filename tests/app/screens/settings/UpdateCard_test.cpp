// The settings screen's update card over the real controller and updater, against a local HTTPS
// release server: a signed release walks the card from checking to available, downloading, verifying
// and ready; a failing server leaves the message and the check button.

#include "fakes/EngineTestSupport.h"
#include "harness/ControllerHarness.h"
#include "update/UpdatePublisherTest.h"
#include "update/UpdateTestSupport.h"

#include "screens/settings/SettingsView.h"

#include "kit/KitMotion.h"

#include "kit/KitLabel.h"
#include <QFileInfo>
#include <QNetworkAccessManager>

#include <QTest>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

const QString kVersion = QStringLiteral("1.2.0");

class UpdateCardTest : public UpdatePublisherTest {
protected:
    static void SetUpTestSuite()
    {
        KitAnimations::setEnabled(false);
        UpdatePublisherTest::SetUpTestSuite();
    }

    void SetUp() override
    {
        server = std::make_unique<HttpsTestServer>(*tls);
        runningApp = makeRunningApp(h.temp.filePath(QStringLiteral("apps")), publicKeyOf(*key));
        h.manifestEndpoints = {QUrl(server->url(QStringLiteral("/api/health")))};
        h.customize = [this](AppStateServices& s) {
            s.updateService = std::make_unique<AppUpdateService>(&session, runningApp);
            s.currentBundleURL = QUrl::fromLocalFile(runningApp);
            s.currentPID = endedPID();
        };
    }

    // A release of a stand-in application signed with the test key, served under /r/v<version>/.
    void publish(const QString& version)
    {
        publishRelease(*server, h.temp.path(), version, *key, qsizetype(3) * 1024 * 1024);
    }

    QNetworkAccessManager session;
    std::unique_ptr<HttpsTestServer> server;
    QString runningApp;
    ControllerHarness h;
};

void click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

TEST_F(UpdateCardTest, WalksFromCheckingToReadyWithOneControlPerState)
{
    publish(kVersion);
    AppState& s = h.start(ControllerHarness::Engine::missing);
    SettingsView view(s);
    view.show();
    UpdateStatusCard* card = view.updateCard();

    QStringList lines;
    QObject::connect(&s, &AppState::updateStateChanged, [&] { lines << card->statusText(); });

    EXPECT_EQ(card->versionText(), QStringLiteral("Fernwake v1.1.2"));
    EXPECT_EQ(card->statusText(), QStringLiteral("Direct signed Linux release · RAM 42 MB"));
    ASSERT_EQ(card->shownControl(), UpdateActionControl::checkForUpdates);
    ASSERT_NE(card->actionButton(), nullptr);
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("Check for Updates"));
    EXPECT_EQ(card->actionButton()->buttonStyle(), MetallicButtonStyle::Secondary);

    click(card->actionButton());
    EXPECT_EQ(card->statusText(), QStringLiteral("Checking for updates…"));
    EXPECT_EQ(card->shownControl(), UpdateActionControl::spinner);
    EXPECT_EQ(card->actionButton(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return s.updateState().kind() == AppUpdateState::Kind::available; }))
        << card->statusText();
    EXPECT_EQ(card->statusText(), QStringLiteral("Version 1.2.0 available"));
    ASSERT_NE(card->actionButton(), nullptr);
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("Download Update"));
    EXPECT_EQ(card->actionButton()->buttonStyle(), MetallicButtonStyle::Primary);

    click(card->actionButton());
    EXPECT_EQ(card->statusText(), QStringLiteral("Downloading v1.2.0 (1%)…"));
    EXPECT_EQ(card->shownControl(), UpdateActionControl::spinner);
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto kind = s.updateState().kind();
            return kind == AppUpdateState::Kind::readyToRestart || kind == AppUpdateState::Kind::failed;
        },
        std::chrono::seconds(120)))
        << card->statusText();
    EXPECT_EQ(card->statusText(), QStringLiteral("v1.2.0 verified and ready"));
    ASSERT_NE(card->actionButton(), nullptr);
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("Restart to Update"));
    EXPECT_EQ(card->actionButton()->buttonStyle(), MetallicButtonStyle::Primary);

    EXPECT_TRUE(lines.contains(QStringLiteral("Verifying SHA-256 & release signature for v1.2.0…")))
        << lines.join('\n');
    // Progress lines between the first and the last never read past 100.
    static const QRegularExpression progressLine(QStringLiteral("^Downloading v1\\.2\\.0 \\((\\d|[1-9]\\d|100)%\\)…$"));
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("Downloading v1.2.0 ("))) {
            EXPECT_TRUE(progressLine.match(line).hasMatch()) << line;
        }
    }
    EXPECT_TRUE(h.sawToast(QStringLiteral("Update v1.2.0 verified. Click Restart to Update.")));

    // The installer takes over: the controller shuts down, the application is asked to quit and the
    // swapped-in release starts.
    click(card->actionButton());
    EXPECT_EQ(h.platform->terminateCount, 1);
    const QString marker = h.temp.filePath(QStringLiteral("apps/relaunched.txt"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(marker) && !readFile(marker).isEmpty(); }));
    EXPECT_EQ(readFile(marker), kVersion.toUtf8());
}

TEST_F(UpdateCardTest, AFailedCheckShowsTheMessageAndOffersTheCheckAgain)
{
    server->route("/api/health", {503, "busy"});
    AppState& s = h.start(ControllerHarness::Engine::missing);
    SettingsView view(s);
    view.show();
    UpdateStatusCard* card = view.updateCard();

    click(card->actionButton());
    ASSERT_TRUE(waitUntil([&] { return s.updateState().kind() == AppUpdateState::Kind::failed; }))
        << card->statusText();
    EXPECT_EQ(card->statusText(), s.updateState().text());
    EXPECT_FALSE(card->statusText().isEmpty());
    ASSERT_NE(card->actionButton(), nullptr);
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("Check for Updates"));
    EXPECT_TRUE(h.sawToast(s.updateState().text()));
    // The card is the one lasting place of the message: at a narrow width it wraps onto more lines
    // and its label is given the height of all of them.
    KitLabel* status = nullptr;
    for (KitLabel* label : card->findChildren<KitLabel*>()) {
        if (label->text() == card->statusText())
            status = label;
    }
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->hasHeightForWidth());
    view.resize(700, view.height());
    QCoreApplication::processEvents();
    EXPECT_GT(status->heightForWidth(120), status->heightForWidth(2000)) << card->statusText();
    EXPECT_GE(status->height(), status->heightForWidth(status->width()));

    // Checking again goes through checking once more.
    click(card->actionButton());
    EXPECT_EQ(card->shownControl(), UpdateActionControl::spinner);
    ASSERT_TRUE(waitUntil([&] { return s.updateState().kind() == AppUpdateState::Kind::failed; }));
    EXPECT_EQ(card->shownControl(), UpdateActionControl::checkForUpdates);
}
