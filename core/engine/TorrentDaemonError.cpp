/*
 * Builds each engine failure through a named factory, which pairs a kind and payload with the
 * finished sentence passed to the Error base. The constructor is private, so the factories decide
 * the wording for each kind. Equality looks at kind and payload, leaving the description out.
 */
#include "engine/TorrentDaemonError.h"

namespace fernwake {

TorrentDaemonError::TorrentDaemonError(Kind kind, QString payload, QString description)
    : Error(std::move(description))
    , m_kind(kind)
    , m_payload(std::move(payload))
{ }

TorrentDaemonError TorrentDaemonError::vpnInterfaceUnavailable(const QString& interfaceName)
{
    return {Kind::VpnInterfaceUnavailable, interfaceName,
        QStringLiteral("VPN Interface Lock blocked startup because '") + interfaceName
            + QStringLiteral("' is currently offline. Reconnect your VPN or clear the interface lock in Settings.")};
}

TorrentDaemonError TorrentDaemonError::startupFailed(const QString& text)
{
    return {Kind::StartupFailed, text, QStringLiteral("BitTorrent engine failed to start: ") + text};
}

TorrentDaemonError TorrentDaemonError::invalidInput(const QString& text)
{
    // The text is both payload and description, so callers must pass a sentence fit to show the
    // user.
    return {Kind::InvalidInput, text, text};
}

TorrentDaemonError TorrentDaemonError::engineRequestFailed(const QString& text)
{
    return {Kind::EngineRequestFailed, text, text};
}

TorrentDaemonError TorrentDaemonError::helperBinaryMissing()
{
    return {Kind::HelperBinaryMissing, QString(),
        QStringLiteral("Bundled rqbit BitTorrent engine helper was not found. Run scripts/fetch_rqbit_helper.sh "
                       "or reinstall Fernwake.")};
}

} // namespace fernwake
