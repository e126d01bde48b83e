#pragma once

// The updater's own failures. Its operations also pass on, unchanged, FileSystemError (a folder, file or
// script that cannot be created or written) and UpdateLaunchError (a process that cannot be started).

#include "model/Error.h"

#include <QString>

namespace fernwake {

class AppUpdateError : public Error {
public:
    enum class Kind {
        networkFailure,
        checksumMismatch,
        mountFailed,
        invalidManifest,
        appBundleMissingInDMG,
        signatureInvalid
    };

    // "Update check failed: <message>"; also every transport, HTTP and file-writing failure of a download.
    static AppUpdateError networkFailure(const QString& message);
    // "Downloaded update failed SHA-256 integrity verification."; keeps both digests, names neither.
    static AppUpdateError checksumMismatch(const QString& expected, const QString& actual);
    // "Could not mount downloaded disk image: <message>"
    static AppUpdateError mountFailed(const QString& message);
    // "Could not parse the latest Fernwake release manifest."
    static AppUpdateError invalidManifest();
    // "Fernwake.app was not found inside the downloaded update."
    static AppUpdateError appBundleMissingInDMG();
    // "Downloaded update failed Apple Developer ID signature verification."
    static AppUpdateError signatureInvalid();

    Kind kind() const noexcept { return m_kind; }
    // The message of networkFailure and mountFailed; empty otherwise.
    const QString& message() const noexcept { return m_message; }
    // The digests of checksumMismatch: expected as the release gave it (empty when it gave none), actual
    // as 64 lower-case hexadecimal digits. Empty for the other kinds.
    const QString& expected() const noexcept { return m_expected; }
    const QString& actual() const noexcept { return m_actual; }

    QString errorDescription() const { return description(); }

    bool operator==(const AppUpdateError& other) const noexcept
    {
        return m_kind == other.m_kind && m_message == other.m_message && m_expected == other.m_expected
            && m_actual == other.m_actual;
    }

private:
    AppUpdateError(Kind kind, QString description, QString message = {}, QString expected = {}, QString actual = {});

    Kind m_kind;
    QString m_message;
    QString m_expected;
    QString m_actual;
};

// A child process (the swap script's shell) that could not be started; carries the launcher's message.
class UpdateLaunchError : public Error {
public:
    using Error::Error;
};

} // namespace fernwake
