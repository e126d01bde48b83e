/*
 * Keeps the window frame's values and announces changes by signal; the section, width and banner
 * setters stay silent when nothing changed, while the sidebar mode is announced and stored at each
 * call. A toast replaces the banner shown and starts a coroutine that sleeps on the app clock,
 * then clears it. Showing another toast cancels the sleep before it, and the banner id is compared
 * again on waking, so a dismissal cannot clear a banner it was not started for.
 */
#include "state/ShellState.h"

#include <QPointer>

namespace fernwake {

ShellState::ShellState(std::shared_ptr<AppClock> clock, std::shared_ptr<UserDefaultsStore> defaults, QObject* parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_defaults(std::move(defaults))
{ }

ShellState::~ShellState()
{
    cancelTasks();
}

void ShellState::restore()
{
    // Missing or unknown text leaves the default mode. The member is set directly, with no signal
    // and no write back.
    if (const auto text = m_defaults->string(QString::fromLatin1(kSidebarModeKey))) {
        if (const auto mode = SidebarDisplayMode::fromRawValue(*text))
            m_sidebarMode = *mode;
    }
}

void ShellState::setSelectedSection(AppSection section)
{
    if (m_selectedSection == section)
        return;
    m_selectedSection = section;
    emit selectedSectionChanged();
}

void ShellState::setSidebarMode(SidebarDisplayMode mode)
{
    m_sidebarMode = mode;
    emit sidebarModeChanged();
    m_defaults->setString(QString::fromLatin1(kSidebarModeKey), mode.rawValue());
}

void ShellState::toggleSidebar()
{
    // Hidden is not compact, so toggling from hidden gives compact.
    setSidebarMode(
        m_sidebarMode == SidebarDisplayMode::compact ? SidebarDisplayMode::expanded : SidebarDisplayMode::compact);
}

void ShellState::setSidebarCustomWidth(std::optional<double> width)
{
    if (m_sidebarCustomWidth == width)
        return;
    m_sidebarCustomWidth = width;
    emit sidebarCustomWidthChanged();
}

void ShellState::showToast(const QString& message, bool isError)
{
    if (m_toastDismissTask)
        m_toastDismissTask->cancel();
    const ToastBanner banner{QUuid::createUuid(), message, isError};
    m_toastBanner = banner;
    emit toastBannerChanged();
    m_toastDismissTask = CancellationToken();
    runToastDismissal(*m_toastDismissTask, banner.id);
}

void ShellState::setToastBanner(const std::optional<ToastBanner>& banner)
{
    if (m_toastBanner == banner)
        return;
    m_toastBanner = banner;
    emit toastBannerChanged();
}

void ShellState::cancelTasks()
{
    if (m_toastDismissTask)
        m_toastDismissTask->cancel();
}

QCoro::Task<void> ShellState::runToastDismissal(CancellationToken token, QUuid bannerID)
{
    // The sleep can outlast this object, hence the QPointer and the local copy of the clock's
    // shared pointer.
    QPointer<ShellState> self(this);
    const std::shared_ptr<AppClock> clock = m_clock;
    co_await clock->sleep(std::chrono::milliseconds(kToastVisibleMs), token, QStringLiteral("toast"));
    if (token.isCancelled() || !self)
        co_return;
    if (self->m_toastBanner && self->m_toastBanner->id == bannerID) {
        self->m_toastBanner.reset();
        emit self->toastBannerChanged();
    }
}

} // namespace fernwake
