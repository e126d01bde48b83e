#pragma once

#include <QUrl>

namespace fernwake {

// The result of the install step.
class UpdateRestartOutcome {
public:
    enum class Kind {
        // The application cannot be replaced in place; the caller shows this disk image to the user.
        openDMGInFinder,
        // The swap script is running; the caller must shut down and quit at once.
        restarting,
    };

    static UpdateRestartOutcome openDMGInFinder(QUrl dmgURL) { return {Kind::openDMGInFinder, std::move(dmgURL)}; }
    static UpdateRestartOutcome restarting() { return {Kind::restarting, {}}; }

    Kind kind() const noexcept { return m_kind; }
    // The disk image of openDMGInFinder; empty for restarting.
    const QUrl& dmgURL() const noexcept { return m_dmgURL; }

    bool operator==(const UpdateRestartOutcome& other) const = default;

private:
    UpdateRestartOutcome(Kind kind, QUrl url)
        : m_kind(kind)
        , m_dmgURL(std::move(url))
    { }

    Kind m_kind;
    QUrl m_dmgURL;
};

} // namespace fernwake
