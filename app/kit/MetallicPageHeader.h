#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace fernwake {

class KitLabel;
class MetallicGlassGlarePill;

// The title block at the top of each screen: a silver rounded title with an optional status pill,
// a subtitle, a flexible space and the caller's actions. No padding, background or height of its own.
class MetallicPageHeader : public QWidget {
    Q_OBJECT
public:
    // `actions` (may be null) is reparented into the header, at its trailing end.
    MetallicPageHeader(const QString& title, std::optional<QString> statusText, bool isStatusLive,
        const QString& subtitle, QWidget* actions, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setStatus(std::optional<QString> statusText, bool isStatusLive);
    void setSubtitle(const QString& subtitle);
    QWidget* actions() const { return m_actions; }
    // The status pill, or null while no status is shown.
    MetallicGlassGlarePill* statusPill() const;

private:
    class Title;
    Title* m_title;
    MetallicGlassGlarePill* m_pill;
    KitLabel* m_subtitle;
    QWidget* m_actions;
};

} // namespace fernwake
