/*
 * Converts sidebar sections and display modes to fixed strings and back. Both directions share one
 * source of text: fromRawValue walks allCases and compares each rawValue, so a value left out of
 * that list could be written but not read back.
 */
#include "state/AppSection.h"
#include "state/SidebarDisplayMode.h"

namespace fernwake {

QString AppSection::rawValue() const
{
    switch (m_value) {
    case transfers:
        return QStringLiteral("Transfers");
    case rssAutomation:
        return QStringLiteral("RSS Auto");
    case glowreel:
        return QStringLiteral("Glowreel");
    case settings:
        return QStringLiteral("Settings");
    }
    return QString();
}

const QList<AppSection>& AppSection::allCases()
{
    // Built once on the first call and shared afterwards, which is why a reference can be
    // returned.
    static const QList<AppSection> cases{transfers, rssAutomation, glowreel, settings};
    return cases;
}

// The match is exact and case-sensitive: "RSS Auto" gives rssAutomation, "rss auto" gives nullopt.
std::optional<AppSection> AppSection::fromRawValue(const QString& text)
{
    for (AppSection section : allCases()) {
        if (section.rawValue() == text)
            return section;
    }
    return std::nullopt;
}

QString SidebarDisplayMode::rawValue() const
{
    switch (m_value) {
    case expanded:
        return QStringLiteral("expanded");
    case compact:
        return QStringLiteral("compact");
    case hidden:
        return QStringLiteral("hidden");
    }
    return QString();
}

const QList<SidebarDisplayMode>& SidebarDisplayMode::allCases()
{
    static const QList<SidebarDisplayMode> cases{expanded, compact, hidden};
    return cases;
}

std::optional<SidebarDisplayMode> SidebarDisplayMode::fromRawValue(const QString& text)
{
    for (SidebarDisplayMode mode : allCases()) {
        if (mode.rawValue() == text)
            return mode;
    }
    return std::nullopt;
}

} // namespace fernwake
