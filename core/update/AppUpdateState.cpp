/*
 * Builds each case of the updater's state from a fresh default value, setting the kind and only
 * the fields that case uses. Nothing therefore carries over from an earlier state, and equality
 * sees defaults in the unused fields. One text field serves as version or message, so a reader
 * must look at the kind first.
 */
#include "update/AppUpdateState.h"

namespace fernwake {

AppUpdateState AppUpdateState::upToDate(QString currentVersion)
{
    AppUpdateState s;
    s.m_kind = Kind::upToDate;
    s.m_text = std::move(currentVersion);
    return s;
}

AppUpdateState AppUpdateState::available(AppReleaseInfo release)
{
    AppUpdateState s;
    s.m_kind = Kind::available;
    s.m_release = std::move(release);
    return s;
}

AppUpdateState AppUpdateState::downloading(double progress, QString version)
{
    AppUpdateState s;
    s.m_kind = Kind::downloading;
    // Stored as given, without clamping; two downloading states that differ only here compare
    // unequal.
    s.m_progress = progress;
    s.m_text = std::move(version);
    return s;
}

AppUpdateState AppUpdateState::verifying(QString version)
{
    AppUpdateState s;
    s.m_kind = Kind::verifying;
    s.m_text = std::move(version);
    return s;
}

AppUpdateState AppUpdateState::readyToRestart(StagedAppUpdate staged)
{
    AppUpdateState s;
    s.m_kind = Kind::readyToRestart;
    s.m_staged = std::move(staged);
    return s;
}

AppUpdateState AppUpdateState::failed(QString message)
{
    AppUpdateState s;
    s.m_kind = Kind::failed;
    s.m_text = std::move(message);
    return s;
}

AppUpdateState AppUpdateState::checking()
{
    AppUpdateState s;
    s.m_kind = Kind::checking;
    return s;
}

bool AppUpdateState::isBusy() const noexcept
{
    return m_kind == Kind::downloading || m_kind == Kind::verifying || m_kind == Kind::checking;
}

} // namespace fernwake
