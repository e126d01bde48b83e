#pragma once

#include "model/Error.h"

namespace fernwake {

// Every failure of the engine control that is not a file-system or transport failure passing through.
// The description is shown to the user unchanged.
class TorrentDaemonError : public Error {
public:
    enum class Kind { VpnInterfaceUnavailable, StartupFailed, InvalidInput, EngineRequestFailed, HelperBinaryMissing };

    // The payload is the interface name.
    static TorrentDaemonError vpnInterfaceUnavailable(const QString& interfaceName);
    static TorrentDaemonError startupFailed(const QString& text);
    static TorrentDaemonError invalidInput(const QString& text);
    static TorrentDaemonError engineRequestFailed(const QString& text);
    static TorrentDaemonError helperBinaryMissing();

    Kind kind() const { return m_kind; }
    // The case's text: the interface name, the start-up detail or the request's text; empty for
    // helperBinaryMissing.
    const QString& payload() const { return m_payload; }

    bool operator==(const TorrentDaemonError& other) const
    {
        return m_kind == other.m_kind && m_payload == other.m_payload;
    }

private:
    TorrentDaemonError(Kind kind, QString payload, QString description);

    Kind m_kind;
    QString m_payload;
};

} // namespace fernwake
