// The VPN pop-over against a real tunnel interface: in a private network namespace a dummy wg0 is
// brought up, and this program, started again inside it, locks the real engine to wg0 from the pop-over
// and unlocks it again.

#include "app/state/StateTestSupport.h"

#include "screens/transfers/TransfersHeaderParts.h"
#include "screens/transfers/TransfersPopovers.h"
#include "screens/transfers/TransfersView.h"
#include "screens/transfers/TransfersViewText.h"

#include "engine/NetworkAndMemoryInspector.h"
#include "kit/KitFigureTile.h"
#include "kit/KitText.h"
#include "kit/MetallicGlassGlarePill.h"
#include "kit/MetallicTextButton.h"

#include <QTest>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

// Runs one scenario in two processes: the outer test starts this program again in a private
// network, and the inner test drives the pop-over there. The variable named here tells the two
// apart: the outer test skips when it is set, which also stops the rerun from nesting, and the
// inner one skips when it is not. The inner result reaches the outer test only as an exit code and
// printed output.
constexpr const char* kInsideVariable = "FERNWAKE_TRANSFERS_IN_NAMESPACE";

} // namespace

TEST(TransfersVpnPopover, LocksAndUnlocksARealTunnel)
{
    if (!qEnvironmentVariableIsEmpty(kInsideVariable))
        GTEST_SKIP() << "the outer half runs outside the namespace";
    if (!canUseNetworkNamespaces())
        GTEST_SKIP() << "needs root and network namespaces (unshare --net); not available here";
    if (!bundledEngineBuilt())
        GTEST_SKIP() << "the bundled engine is not built";
    const PrivateNetworkRun inside = rerunInPrivateNetworkWithTunnel(
        QStringLiteral("TransfersVpnPopover.InsideTheNamespace"), QString::fromLatin1(kInsideVariable), 180000);
    ASSERT_TRUE(inside.finished);
    EXPECT_EQ(inside.exitCode, 0) << inside.output.toStdString();
    // Exit code 0 is not proof enough, since a run whose single test was skipped, or whose filter
    // matched nothing, also exits with 0. GoogleTest then prints "0 tests" on this line.
    EXPECT_TRUE(inside.output.contains("[  PASSED  ] 1 test")) << inside.output.toStdString();
}

TEST(TransfersVpnPopover, InsideTheNamespace)
{
    if (qEnvironmentVariableIsEmpty(kInsideVariable))
        GTEST_SKIP() << "runs inside the namespace the other test makes";
    ControllerHarness h{controllerTestSetup()};
    h.interfaces = NetworkAndMemoryInspector::activeNetworkInterfaces();
    h.customize = [](AppStateServices& services) {
        // Asks the system anew on each call, so the state works with the interfaces of the
        // namespace it runs in.
        services.interfaceProvider = [] { return NetworkAndMemoryInspector::activeNetworkInterfaces(); };
    };
    EngineConfiguration config = h.baseConfig();
    // The stored binding has to be empty before the start, because the first checks expect
    // "Standard" and an offer to lock.
    config.bindNetworkInterface.clear();
    h.storeConfig(config);
    AppState& s = h.start();
    ASSERT_TRUE(waitUntil([&] { return s.globalStats().isDaemonOnline; })) << s.daemonErrorMessage().value_or("");

    TransfersView screen(s);
    screen.resize(1240, 790);
    screen.show();
    EXPECT_EQ(screen.vpnPill()->labelText(), "VPN");
    QTest::mouseClick(screen.vpnPill(), Qt::LeftButton);
    VPNLockQuickPopoverView* vpn = screen.vpnPopover();
    ASSERT_TRUE(vpn);
    EXPECT_EQ(vpn->statusPill()->text(), "Standard");
    ASSERT_TRUE(vpn->lockButton());
    ASSERT_EQ(vpn->lockButton()->text(), "Lock wg0");

    // Lock: the engine restarts bound to the tunnel.
    QTest::mouseClick(vpn->lockButton(), Qt::LeftButton);
    // Waits for both signs: the new value says what changed, the toast that the save was reported.
    ASSERT_TRUE(waitUntil([&] { return s.config().bindNetworkInterface == "wg0" && h.sawToast("Settings saved."); },
        std::chrono::seconds(60)))
        << h.toastTexts().join(" | ");
    EXPECT_EQ(s.vpnLockStatus().kind(), VPNTunnelLockStatus::Kind::lockedActive);
    EXPECT_EQ(vpn->statusPill()->text(), "Encrypted");
    EXPECT_EQ(vpn->tunnelTile()->value(), "wg0");
    EXPECT_EQ(vpn->leakTile()->value(), "0 Bytes");
    EXPECT_TRUE(vpn->leakTile()->isHighlighted());
    EXPECT_EQ(screen.vpnPill()->labelText(), "wg0");
    EXPECT_TRUE(screen.vpnPill()->isGreen());
    // The button is fetched from the pop-over again after the change instead of being kept in a
    // variable, so the test does not depend on the same widget surviving.
    ASSERT_TRUE(vpn->lockButton());
    EXPECT_EQ(vpn->lockButton()->text(), "Unlock");
    h.snapshot();
    EXPECT_TRUE(s.globalStats().isDaemonOnline) << s.daemonErrorMessage().value_or("");

    // Unlock: bound to nothing again, the tunnel offered once more.
    h.toasts.clear();
    // The toasts are cleared before this click because "Settings saved." from locking would
    // otherwise already meet half of the next wait.
    QTest::mouseClick(vpn->lockButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.config().bindNetworkInterface.isEmpty() && h.sawToast("Settings saved."); },
        std::chrono::seconds(60)))
        << h.toastTexts().join(" | ");
    EXPECT_EQ(vpn->statusPill()->text(), "Standard");
    // Without a binding the tile shows a word, not the "0 Bytes" it had while locked.
    EXPECT_EQ(vpn->leakTile()->value(), "Unbound");
    ASSERT_TRUE(vpn->lockButton());
    EXPECT_EQ(vpn->lockButton()->text(), "Lock wg0");
    EXPECT_EQ(screen.vpnPill()->labelText(), "VPN");
}
