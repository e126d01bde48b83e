#pragma once

// What the window frame shows around the screens: the selected section, the sidebar's mode and width,
// and the one toast banner with its timed dismissal. The sidebar mode is kept in the stored defaults.

#include "state/AppClock.h"
#include "state/AppSection.h"
#include "state/SidebarDisplayMode.h"
#include "state/ToastBanner.h"
#include "state/UserDefaultsStore.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace fernwake {

class ShellState : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kToastVisibleMs = 4200;
    static constexpr const char* kSidebarModeKey = "fernwake.sidebarMode.v1";

    ShellState(std::shared_ptr<AppClock> clock, std::shared_ptr<UserDefaultsStore> defaults, QObject* parent = nullptr);
    ~ShellState() override;

    // The stored sidebar mode, read once at start.
    void restore();

    AppSection selectedSection() const { return m_selectedSection; }
    void setSelectedSection(AppSection section);
    SidebarDisplayMode sidebarMode() const { return m_sidebarMode; }
    // Announced and stored at every call, even with the same mode.
    void setSidebarMode(SidebarDisplayMode mode);
    void toggleSidebar();
    std::optional<double> sidebarCustomWidth() const { return m_sidebarCustomWidth; }
    void setSidebarCustomWidth(std::optional<double> width);

    const std::optional<ToastBanner>& toastBanner() const { return m_toastBanner; }
    // A new banner replaces the one shown and dismisses itself after kToastVisibleMs.
    void showToast(const QString& message, bool isError = false);
    // The overlay's own dismissal (the pending dismissal then finds nothing).
    void setToastBanner(const std::optional<ToastBanner>& banner);
    // Ends the pending dismissal; the banner stays as it is.
    void cancelTasks();

signals:
    void selectedSectionChanged();
    void sidebarModeChanged();
    void sidebarCustomWidthChanged();
    void toastBannerChanged();

private:
    QCoro::Task<void> runToastDismissal(CancellationToken token, QUuid bannerID);

    std::shared_ptr<AppClock> m_clock;
    std::shared_ptr<UserDefaultsStore> m_defaults;
    AppSection m_selectedSection = AppSection::transfers;
    SidebarDisplayMode m_sidebarMode = SidebarDisplayMode::expanded;
    std::optional<double> m_sidebarCustomWidth;
    std::optional<ToastBanner> m_toastBanner;
    std::optional<CancellationToken> m_toastDismissTask;
};

} // namespace fernwake
