/*
 * Builds the feed errors through named factories that share one private constructor, which passes
 * the finished sentence to the base class and keeps the kind and payload here for comparison.
 */
#include "rss/RSSAutomationError.h"

namespace fernwake {

RSSAutomationError::RSSAutomationError(Kind kind, QString text, int statusCode, QString description)
    : Error(std::move(description))
    , m_kind(kind)
    , m_text(std::move(text))
    , m_statusCode(statusCode)
{ }

RSSAutomationError RSSAutomationError::unsupportedScheme(const QString& scheme)
{
    // Lowering first makes "FTP" and "ftp" give equal errors with the same message.
    const QString lowered = scheme.toLower();
    return RSSAutomationError(Kind::unsupportedScheme, lowered, 0,
        QStringLiteral("Scheme '") + lowered + QStringLiteral("' is not allowed (use http/https)."));
}

RSSAutomationError RSSAutomationError::httpFailure(int statusCode)
{
    // A 404 is kept as a number and also written into the sentence.
    return RSSAutomationError(
        Kind::httpFailure, QString(), statusCode, QStringLiteral("Feed returned HTTP %1.").arg(statusCode));
}

RSSAutomationError RSSAutomationError::parseFailure(const QString& reason)
{
    // The prefix goes into the description only; text() returns the bare reason.
    return RSSAutomationError(Kind::parseFailure, reason, 0, QStringLiteral("Invalid feed XML: ") + reason);
}

RSSAutomationError RSSAutomationError::invalidFeedURL()
{
    return RSSAutomationError(
        Kind::invalidFeedURL, QString(), 0, QStringLiteral("Enter a valid http:// or https:// feed URL."));
}

} // namespace fernwake
