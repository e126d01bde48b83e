#pragma once

// A real controller under test: a virtual clock (the loops run only when a test lets them), defaults in a
// temporary folder, the recording platform calls, a loopback-only interface list, and the real bundled
// engine bound to lo with DHT, UPnP and trackers off (or another engine program, or none), so nothing
// leaves this machine. Every application test, benchmark and scene program starts from it; the window
// (ShellHarness) and RSS screen (RSSScreenHarness) layers only add the servers and views they need.

#include "fakes/RecordingPlatformCalls.h"
#include "state/AppClock.h"
#include "state/AppState.h"
#include "state/UserDefaultsStore.h"

#include "platform/MemoryPressureMonitor.h"
#include "platform/NetworkPathMonitor.h"
#include "platform/PowerStateObserver.h"

#include "fakes/LoopbackPort.h"
#include "harness/RunTask.h"
#include "harness/Wait.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

// Texts in failure messages.
inline std::ostream& operator<<(std::ostream& os, const QString& text)
{
    return os << text.toStdString();
}

namespace fernwake::testing {

// The bundled engine the build lays out, or the one FERNWAKE_TEST_RQBIT names.
QString bundledEnginePath();
bool bundledEngineBuilt();

// Whether the process is gone or only a zombie waiting to be reaped.
bool processGone(qint64 pid);

// The loopback interface, the only one the controller sees unless a test says otherwise.
QList<NetworkInterfaceOption> loopbackInterfaces();

// The listed transfer with this raw name.
std::optional<TransferItem> findByName(const AppState& state, const QString& rawName);

struct RecordedToast {
    QString message;
    bool isError = false;
};

// What a harness starts from, where tests differ; the defaults suit screens, windows and scenes.
struct HarnessSetup {
    // Whether start() stores baseConfig() when no settings are stored yet (the controller's own tests
    // store what they read).
    bool storesBaseConfig = true;
    // Where the anime feed is fetched; a closed loopback port unless a test reads the template itself.
    QString animeFeedTemplate;
};

// The controller's own tests: nothing stored until a test stores it, and the anime feed template the
// controller ships with.
inline HarnessSetup controllerTestSetup()
{
    return {
        .storesBaseConfig = false, .animeFeedTemplate = QStringLiteral("https://feed.animetosho.org/rss2?q={query}")};
}

class ControllerHarness {
public:
    enum class Engine { real, missing };

    explicit ControllerHarness(HarnessSetup setup = {});
    virtual ~ControllerHarness();
    ControllerHarness(const ControllerHarness&) = delete;
    ControllerHarness& operator=(const ControllerHarness&) = delete;

    // Settings that keep the engine on this machine, in the harness's folders, on a free loopback port.
    EngineConfiguration baseConfig() const;
    void storeConfig(const EngineConfiguration& config);

    // What the controller is made of; `customize` may change it last.
    AppStateServices services(Engine engine);
    // Makes the controller, storing the base settings first unless some are stored already.
    AppState& start(Engine engine = Engine::real);
    // Shuts the controller down as the application does on quitting and destroys it.
    void stop();

    // Runs one poll round's snapshot to its end.
    void snapshot();

    bool sawToast(const QString& message) const;
    QStringList toastTexts() const;
    bool pathMonitorRunning() const { return pathMonitor && pathMonitor->isRunning(); }

    QTemporaryDir temp;
    // A clock that moves only when told; none (the system clock) when a harness turns it off.
    std::shared_ptr<VirtualAppClock> clock;
    std::shared_ptr<UserDefaultsStore> store;
    std::shared_ptr<RecordingPlatformCalls> platform;
    QList<NetworkInterfaceOption> interfaces = loopbackInterfaces();
    // What the engine manager and the controller see; the fixed list unless replaced.
    std::function<QList<NetworkInterfaceOption>()> interfaceSource = [this] { return interfaces; };
    PowerState power;
    // Where the update check asks; nothing answers by default.
    QList<QUrl> manifestEndpoints{QUrl(QStringLiteral("https://127.0.0.1:1/api/health"))};
    // Both from the HarnessSetup; a test may change them before start().
    QString animeFeedTemplate;
    bool storesBaseConfig = true;
    // Another engine program (a scripted stand-in) instead of the bundled one.
    std::optional<QString> engineBinary;
    std::function<void(AppStateServices&)> customize;

    RqbitDaemonManager* daemon = nullptr;
    NetworkPathMonitor* pathMonitor = nullptr;
    MemoryPressureMonitor* pressureSource = nullptr;
    PowerStateObserver* powerSource = nullptr;
    std::unique_ptr<AppState> state;
    QList<RecordedToast> toasts;

protected:
    // What a layer (the window's, the RSS screen's) adds to the services before `customize` sees them.
    virtual void extendServices(AppStateServices&) { }

private:
    // The waits around the controller's destruction: the cancelled loops end before it goes, and past
    // it the one-shot update check, still asleep until its time, finds it gone and ends.
    void settleBeforeRelease();
    void settleAfterRelease();
};

} // namespace fernwake::testing
