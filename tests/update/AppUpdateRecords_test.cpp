/*
 * Pins the user-visible messages of update errors and the comparison rules of errors, states and
 * restart outcomes. The values come from named factory functions, and tables of cases run through
 * one loop each. Pairs that differ in a single value then show what equality takes into account.
 */
#include "update/AppUpdateError.h"
#include "update/AppUpdateState.h"
#include "update/UpdateRestartOutcome.h"

#include <gtest/gtest.h>

using namespace fernwake;

namespace {

// Each call builds a new, equal value, so a test can change one field of its copy and compare it
// with a second call.
AppReleaseInfo sampleRelease()
{
    return {QStringLiteral("1.2.0"), 7, QUrl(QStringLiteral("https://example.test/Fernwake-1.2.0.dmg")), std::nullopt,
        std::nullopt, std::nullopt};
}

} // namespace

// An empty detail leaves the prefix with its trailing space, as in "Update check failed: ", while
// both checksum cases give the same sentence whatever the digests are.
TEST(AppUpdateError, DescriptionsAreTheUsersMessages)
{
    const struct {
        AppUpdateError error;
        const char* description;
    } cases[] = {
        {AppUpdateError::networkFailure(QString()), "Update check failed: "},
        {AppUpdateError::networkFailure(QStringLiteral("Download returned HTTP 404")),
            "Update check failed: Download returned HTTP 404"},
        {AppUpdateError::checksumMismatch(QStringLiteral("aa"), QStringLiteral("bb")),
            "Downloaded update failed SHA-256 integrity verification."},
        {AppUpdateError::checksumMismatch(QString(), QStringLiteral("cc")),
            "Downloaded update failed SHA-256 integrity verification."},
        {AppUpdateError::mountFailed(QStringLiteral("bad entry")),
            "Could not mount downloaded update archive: bad entry"},
        {AppUpdateError::invalidManifest(), "Could not parse the latest Fernwake release manifest."},
        {AppUpdateError::appBundleMissingInDMG(), "Fernwake.app was not found inside the downloaded update."},
        {AppUpdateError::signatureInvalid(), "Downloaded update failed release signature verification."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.description(), QString::fromUtf8(c.description));
        // EXPECT_STREQ compares the characters; EXPECT_EQ on two `const char*` would compare
        // addresses. The text from what() must therefore be the same bytes as the table's literal.
        EXPECT_STREQ(c.error.what(), c.description);
        EXPECT_EQ(c.error.errorDescription(), c.error.description());
    }
    // The digests are absent from the message but still kept and compared: an empty expected value
    // stays empty next to "cc", and putting "dd" in its place makes the errors unequal.
    const auto mismatch = AppUpdateError::checksumMismatch(QString(), QStringLiteral("cc"));
    EXPECT_TRUE(mismatch.expected().isEmpty());
    EXPECT_EQ(mismatch.actual(), QStringLiteral("cc"));
    EXPECT_NE(mismatch, AppUpdateError::checksumMismatch(QStringLiteral("dd"), QStringLiteral("cc")));
    EXPECT_EQ(AppUpdateError::networkFailure(QStringLiteral("x")), AppUpdateError::networkFailure(QStringLiteral("x")));
    // The kind counts as well as the detail: both errors carry "x" and still differ.
    EXPECT_NE(AppUpdateError::networkFailure(QStringLiteral("x")), AppUpdateError::mountFailed(QStringLiteral("x")));
}

TEST(AppUpdateState, BusyOnlyWhileCheckingDownloadingOrVerifying)
{
    // fromLocalFile only builds a file URL, so none of these paths has to exist.
    const StagedAppUpdate staged{sampleRelease(), QUrl::fromLocalFile(QStringLiteral("/tmp/s/Fernwake.app")),
        QUrl::fromLocalFile(QStringLiteral("/tmp/s/Fernwake-1.2.0.dmg")),
        QUrl::fromLocalFile(QStringLiteral("/tmp/s"))};
    // A staged update that waits for a restart counts as not busy, and so does a failure; a new
    // state needs its own row here.
    const struct {
        AppUpdateState state;
        bool busy;
    } cases[] = {
        {AppUpdateState::upToDate(QStringLiteral("1.1.2")), false},
        {AppUpdateState::available(sampleRelease()), false},
        {AppUpdateState::downloading(0.5, QStringLiteral("1.2.0")), true},
        {AppUpdateState::verifying(QStringLiteral("1.2.0")), true},
        {AppUpdateState::readyToRestart(staged), false},
        {AppUpdateState::failed(QStringLiteral("boom")), false},
        {AppUpdateState::idle(), false},
        {AppUpdateState::checking(), true},
    };
    // The kind is printed as a number because the row itself has no name to show when a check
    // fails.
    for (const auto& c : cases)
        EXPECT_EQ(c.state.isBusy(), c.busy) << int(c.state.kind());
    EXPECT_EQ(AppUpdateState(), AppUpdateState::idle());
}

TEST(AppUpdateState, EqualityComparesCaseAndValues)
{
    // Each unequal pair changes one value: first the progress, 0.2 against 0.4 at version 1.2,
    // then the version, 1.2 against 1.3 at progress 0.2.
    EXPECT_NE(AppUpdateState::downloading(0.2, QStringLiteral("1.2")),
        AppUpdateState::downloading(0.4, QStringLiteral("1.2")));
    EXPECT_NE(AppUpdateState::downloading(0.2, QStringLiteral("1.2")),
        AppUpdateState::downloading(0.2, QStringLiteral("1.3")));
    EXPECT_EQ(AppUpdateState::downloading(0.2, QStringLiteral("1.2")),
        AppUpdateState::downloading(0.2, QStringLiteral("1.2")));
    // The same text in different cases is a different state.
    EXPECT_NE(AppUpdateState::verifying(QStringLiteral("1.2")), AppUpdateState::upToDate(QStringLiteral("1.2")));
    EXPECT_NE(AppUpdateState::failed(QStringLiteral("1.2")), AppUpdateState::upToDate(QStringLiteral("1.2")));

    // Only the release notes are set, yet both the releases and the states that wrap them must
    // differ, so state equality has to reach into the optional fields of the release.
    AppReleaseInfo withNotes = sampleRelease();
    withNotes.releaseNotes = QStringLiteral("Fixes");
    EXPECT_NE(withNotes, sampleRelease());
    EXPECT_NE(AppUpdateState::available(withNotes), AppUpdateState::available(sampleRelease()));

    // Outcomes follow the same rule: the same path is equal, another path is not, and an outcome
    // with a path differs from the restarting one.
    const QUrl a = QUrl::fromLocalFile(QStringLiteral("/tmp/a.dmg"));
    EXPECT_EQ(UpdateRestartOutcome::openDMGInFinder(a), UpdateRestartOutcome::openDMGInFinder(a));
    EXPECT_NE(UpdateRestartOutcome::openDMGInFinder(a),
        UpdateRestartOutcome::openDMGInFinder(QUrl::fromLocalFile(QStringLiteral("/tmp/b.dmg"))));
    EXPECT_NE(UpdateRestartOutcome::openDMGInFinder(a), UpdateRestartOutcome::restarting());
}
