#pragma once

// The error of the feed service and the feed XML reader. Other subsystems see it only through its
// description (a rule's lastError, the preview's error line, form errors).

#include "model/Error.h"

#include <QString>

namespace fernwake {

class RSSAutomationError : public Error {
public:
    enum class Kind { unsupportedScheme, httpFailure, parseFailure, invalidFeedURL };

    // "Scheme '<scheme>' is not allowed (use http/https)."; the scheme is stored lower-cased.
    static RSSAutomationError unsupportedScheme(const QString& scheme);
    // "Feed returned HTTP <code>."
    static RSSAutomationError httpFailure(int statusCode);
    // "Invalid feed XML: <reason>"
    static RSSAutomationError parseFailure(const QString& reason);
    // "Enter a valid http:// or https:// feed URL."
    static RSSAutomationError invalidFeedURL();

    Kind kind() const noexcept { return m_kind; }
    // The scheme of unsupportedScheme or the reason of parseFailure; empty for the other kinds.
    const QString& text() const noexcept { return m_text; }
    // The status code of httpFailure; 0 for the other kinds.
    int statusCode() const noexcept { return m_statusCode; }

    // Same kind and equal payloads.
    bool operator==(const RSSAutomationError& other) const noexcept
    {
        return m_kind == other.m_kind && m_text == other.m_text && m_statusCode == other.m_statusCode;
    }

private:
    RSSAutomationError(Kind kind, QString text, int statusCode, QString description);

    Kind m_kind;
    QString m_text;
    int m_statusCode;
};

} // namespace fernwake
