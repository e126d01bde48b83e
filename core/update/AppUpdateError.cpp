/*
 * Builds the updater's errors through one factory per kind, each pairing its Kind with a
 * description text. The description goes to the Error base, while the details behind it stay in
 * separate fields, so a caller can branch on the kind and read a digest or message without parsing
 * text.
 */
#include "update/AppUpdateError.h"

namespace fernwake {

AppUpdateError::AppUpdateError(Kind kind, QString description, QString message, QString expected, QString actual)
    : Error(std::move(description))
    , m_kind(kind)
    , m_message(std::move(message))
    , m_expected(std::move(expected))
    , m_actual(std::move(actual))
{ }

AppUpdateError AppUpdateError::networkFailure(const QString& message)
{
    return {Kind::networkFailure, QStringLiteral("Update check failed: ") + message, message};
}

AppUpdateError AppUpdateError::checksumMismatch(const QString& expected, const QString& actual)
{
    // The {} fills the message slot; without it the expected digest would be stored as the message
    // and the actual one as expected.
    return {Kind::checksumMismatch, QStringLiteral("Downloaded update failed SHA-256 integrity verification."), {},
        expected, actual};
}

AppUpdateError AppUpdateError::mountFailed(const QString& message)
{
    return {Kind::mountFailed, QStringLiteral("Could not mount downloaded update archive: ") + message, message};
}

AppUpdateError AppUpdateError::invalidManifest()
{
    return {Kind::invalidManifest, QStringLiteral("Could not parse the latest Fernwake release manifest.")};
}

AppUpdateError AppUpdateError::appBundleMissingInDMG()
{
    return {Kind::appBundleMissingInDMG, QStringLiteral("Fernwake.app was not found inside the downloaded update.")};
}

AppUpdateError AppUpdateError::signatureInvalid()
{
    return {Kind::signatureInvalid, QStringLiteral("Downloaded update failed release signature verification.")};
}

} // namespace fernwake
