// The transfer list alone, over a stand-in engine loop whose engine cannot start: the pending rows of
// links (their titles, the add bar's errors, their end), the file selection's last file, and the list the
// engine loop fills.

#include "fakes/FakeEngineWork.h"
#include "fakes/RecordingPlatformCalls.h"
#include "state/TransfersController.h"

#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fernwake {
namespace {

// Member order matters: the controller works on the engine and shell declared above it, and is
// destroyed before them. The folder comes first, so it outlives the store whose file lies inside
// it.
struct TransfersFixture {
    QTemporaryDir folder;
    std::shared_ptr<VirtualAppClock> clock = std::make_shared<VirtualAppClock>();
    std::shared_ptr<UserDefaultsStore> store =
        std::make_shared<UserDefaultsStore>(folder.filePath(QStringLiteral("defaults.json")));
    std::shared_ptr<RecordingPlatformCalls> platform = std::make_shared<RecordingPlatformCalls>();
    testing::FakeEngineWork engine;
    ShellState shell{clock, store};
    TransfersController transfers{engine, shell, platform, store, clock, CancellationToken()};

    TransfersFixture()
    {
        // The folder has to be set before the next line hands it to restore(). With nothing stored
        // yet, it becomes the add bar's destination.
        engine.configuration.defaultDownloadFolder = folder.filePath(QStringLiteral("downloads"));
        transfers.restore(engine.configuration.defaultDownloadFolder);
    }
};

// Forty hex digits make a valid btih hash. A link without a name is titled from the first ten of
// them.
const QString kHash = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

TEST(TransfersController, PendingRowsAreTitledFromTheLink)
{
    // The title comes from the decoded dn value, else the shortened hash. For a web link it is the
    // last path segment, where a trailing slash is skipped, and the host when there is no path.
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("magnet:?xt=urn:btih:") + kHash + QStringLiteral("&dn=Big%20Show"), QStringLiteral("Big Show")},
        {QStringLiteral("magnet:?xt=urn:btih:") + kHash, QStringLiteral("Magnet 0123456789\u2026")},
        {QStringLiteral("https://example.org/files/show.torrent"), QStringLiteral("show.torrent")},
        {QStringLiteral("https://example.org/files/"), QStringLiteral("files")},
        {QStringLiteral("https://example.org"), QStringLiteral("example.org")},
    };
    for (const auto& [link, title] : cases) {
        // A new fixture for each link keeps the counts below at exactly one.
        TransfersFixture f;
        // Starting on another section makes the switch to the transfers list visible.
        f.shell.setSelectedSection(AppSection::settings);
        f.transfers.submitInlineMagnetOrURL(link);
        ASSERT_EQ(f.transfers.pendingMagnets().size(), 1) << link.toStdString();
        EXPECT_EQ(f.transfers.pendingMagnets().front().displayTitle, title) << link.toStdString();
        EXPECT_EQ(f.shell.selectedSection(), AppSection::transfers);
        EXPECT_EQ(f.engine.wakes, 1);
        // A pending row counts as an active download before the engine knows of it.
        EXPECT_EQ(f.transfers.activeDownloadCount(), 1);
    }
}

TEST(TransfersController, ABadMagnetIsTheAddBarsErrorOrAToastAndAFailedAddEndsItsRow)
{
    TransfersFixture f;
    f.transfers.setShowInlineAddBar(true);
    f.transfers.setAddLinkInput(QStringLiteral("  magnet:?xt=urn:btih:nothex  "));
    // Without an argument the text of the add bar is submitted, and a bad link is reported in the
    // bar, which stays open.
    f.transfers.submitInlineMagnetOrURL();
    EXPECT_EQ(f.transfers.addLinkError(), QStringLiteral("Invalid magnet link: missing valid urn:btih hash."));
    EXPECT_TRUE(f.transfers.showInlineAddBar());
    EXPECT_TRUE(f.transfers.pendingMagnets().isEmpty());

    // A link passed as an argument did not come from the bar, so its error goes to a toast even
    // though the bar is still open.
    f.transfers.submitInlineMagnetOrURL(QStringLiteral("magnet:?xt=urn:btih:nothex"));
    ASSERT_TRUE(f.shell.toastBanner());
    EXPECT_TRUE(f.shell.toastBanner()->isError);
    // Neither bad link reached the engine: both were refused before a row was made or the loop
    // woken.
    EXPECT_EQ(f.engine.wakes, 0);

    // A good link from the bar empties and closes the bar; the engine cannot start, so the row ends
    // with the engine's message.
    QList<QUuid> ended;
    // Connected before the submit, so the end of the add cannot be missed.
    QObject::connect(&f.transfers, &TransfersController::pendingAddEnded, [&](QUuid id) { ended << id; });
    f.transfers.setAddLinkInput(QStringLiteral("magnet:?xt=urn:btih:") + kHash);
    f.transfers.submitInlineMagnetOrURL();
    // The error left by the first submit is gone as well.
    EXPECT_FALSE(f.transfers.addLinkError());
    EXPECT_TRUE(f.transfers.addLinkInput().isEmpty());
    EXPECT_FALSE(f.transfers.showInlineAddBar());
    ASSERT_EQ(f.transfers.pendingMagnets().size(), 1);
    // The id is copied now because the row will have left the list by the time it is compared.
    const QUuid row = f.transfers.pendingMagnets().front().id;
    EXPECT_TRUE(f.transfers.isPendingAddRunning(row));
    ASSERT_TRUE(testing::waitUntil([&] { return f.transfers.runningPendingAddCount() == 0; }));
    EXPECT_TRUE(f.transfers.pendingMagnets().isEmpty());
    // Comparing the whole list also proves that the end is announced once, not repeatedly.
    EXPECT_EQ(ended, QList<QUuid>{row});
    ASSERT_TRUE(f.shell.toastBanner());
    EXPECT_TRUE(f.shell.toastBanner()->isError);
    // The add failed at starting the engine, so no snapshot was asked for.
    EXPECT_EQ(f.engine.snapshots, 0);
}

TEST(TransfersController, TheLastSelectedFileStaysAndTheInspectorFollowsTheList)
{
    TransfersFixture f;
    // Only file 0 is included, so switching it off would leave nothing selected. The toggle is
    // refused with a toast and the engine is not woken.
    TransferItem item{.engineID = 7, .infoHash = kHash, .rawName = QStringLiteral("show")};
    item.files = {TransferFileItem{.index = 0, .relativePath = QStringLiteral("a.mkv"), .isIncluded = true},
        TransferFileItem{.index = 1, .relativePath = QStringLiteral("b.mkv"), .isIncluded = false}};
    f.transfers.toggleFileInclusion(item, 0);
    ASSERT_TRUE(f.shell.toastBanner());
    EXPECT_EQ(f.shell.toastBanner()->message, QStringLiteral("At least one file must stay selected."));
    EXPECT_EQ(f.engine.wakes, 0);

    // The item has to be in the published list before the inspector can find it by id.
    f.transfers.publishTransfers({item});
    f.transfers.setInspectedTransferID(item.id());
    EXPECT_TRUE(f.transfers.isInspecting());
    ASSERT_TRUE(f.transfers.inspectedTransfer());
    f.transfers.dropInspectedUnlessListed({item});
    EXPECT_TRUE(f.transfers.isInspecting());
    // The list passed in decides, not the published one, which still holds the item here.
    f.transfers.dropInspectedUnlessListed({});
    EXPECT_FALSE(f.transfers.isInspecting());
}

TEST(TransfersController, SortOrderAndNameDisplayAreStoredAndRestored)
{
    TransfersFixture f;
    // Nothing is stored yet, so the destination is the folder the fixture gave to restore().
    EXPECT_EQ(f.transfers.addCustomDestinationFolder(), f.engine.configuration.defaultDownloadFolder);
    const TransferSortOrder other = TransferSortOrder::size;
    f.transfers.setSortOrder(other);
    f.transfers.toggleFilenameDisplayMode();
    // The second store reads the file from disk, so the changes must be written out first.
    f.store->flush();

    auto reread = std::make_shared<UserDefaultsStore>(f.folder.filePath(QStringLiteral("defaults.json")));
    // It shares the engine and shell but reads through a new store, so the sort order and name
    // display it restores can only come from the file.
    TransfersController later(f.engine, f.shell, f.platform, reread, f.clock, CancellationToken());
    later.restore(QStringLiteral("/elsewhere"));
    EXPECT_EQ(later.sortOrder(), other);
    EXPECT_TRUE(later.showRawFilenames());
    // The destination follows the folder given to this restore(), not the one the first controller
    // was using.
    EXPECT_EQ(later.addCustomDestinationFolder(), QStringLiteral("/elsewhere"));
}

} // namespace
} // namespace fernwake
