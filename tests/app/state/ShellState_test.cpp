// The frame's state alone: the toast's timed dismissal and the stored sidebar mode.

#include "state/ShellState.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fernwake {
namespace {

struct ShellFixture {
    QTemporaryDir folder;
    std::shared_ptr<VirtualAppClock> clock = std::make_shared<VirtualAppClock>();
    std::shared_ptr<UserDefaultsStore> store = std::make_shared<UserDefaultsStore>(path());
    ShellState shell{clock, store};

    QString path() const { return folder.filePath(QStringLiteral("defaults.json")); }
};

TEST(ShellState, ToastDismissesItselfUnlessANewerOneReplacedIt)
{
    ShellFixture f;
    f.shell.showToast(QStringLiteral("first"));
    f.clock->advance(std::chrono::milliseconds(ShellState::kToastVisibleMs - 1000));
    f.shell.showToast(QStringLiteral("second"), true);
    // The first banner's time is up, but its dismissal must not take the second one away.
    f.clock->advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(f.shell.toastBanner());
    EXPECT_EQ(f.shell.toastBanner()->message, QStringLiteral("second"));
    EXPECT_TRUE(f.shell.toastBanner()->isError);
    f.clock->advance(std::chrono::milliseconds(ShellState::kToastVisibleMs));
    EXPECT_FALSE(f.shell.toastBanner());

    // Dismissed by the overlay first: the pending dismissal finds nothing and announces nothing.
    f.shell.showToast(QStringLiteral("third"));
    f.shell.setToastBanner(std::nullopt);
    QSignalSpy changes(&f.shell, &ShellState::toastBannerChanged);
    f.clock->advance(std::chrono::milliseconds(ShellState::kToastVisibleMs));
    EXPECT_EQ(changes.count(), 0);
}

TEST(ShellState, SidebarModeIsStoredAtEveryChangeAndRestored)
{
    ShellFixture f;
    QSignalSpy changes(&f.shell, &ShellState::sidebarModeChanged);
    f.shell.toggleSidebar();
    EXPECT_EQ(f.shell.sidebarMode(), SidebarDisplayMode::compact);
    f.shell.setSidebarMode(SidebarDisplayMode::compact);
    EXPECT_EQ(changes.count(), 2);
    f.store->flush();

    auto reread = std::make_shared<UserDefaultsStore>(f.path());
    ShellState later(f.clock, reread);
    EXPECT_EQ(later.sidebarMode(), SidebarDisplayMode::expanded);
    later.restore();
    EXPECT_EQ(later.sidebarMode(), SidebarDisplayMode::compact);

    // A stored value the application does not know leaves the default.
    reread->setString(QString::fromLatin1(ShellState::kSidebarModeKey), QStringLiteral("sideways"));
    ShellState unknown(f.clock, reread);
    unknown.restore();
    EXPECT_EQ(unknown.sidebarMode(), SidebarDisplayMode::expanded);
}

} // namespace
} // namespace fernwake
