#pragma once

// The RSS screen's two stateful cards: a rule card of the rules list (kept for as long as its rule,
// updated in place) and the feed preview card shown in the screen's modal layer.

#include "rss/RSSSubscriptionRule.h"

#include "kit/MetallicCard.h"

#include <QStringList>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace fernwake {

class RSSController;
class KitLabel;
class MetallicCircleIconButton;
class RSSAutomationView;
class KitSwitch;
class RSSRevealSlot;
class KitTextField;

class RSSRuleCard : public MetallicCard {
    Q_OBJECT
public:
    RSSRuleCard(RSSAutomationView& view, const RSSSubscriptionRule& rule, QWidget* parent = nullptr);

    const RSSSubscriptionRule& rule() const { return m_rule; }
    // Shows a newer state of the same rule in place, the editor and its focus untouched.
    void setRule(const RSSSubscriptionRule& rule);
    // Shows or hides the keyword editor, with its transition when `animated`; opening it loads the
    // drafts into its fields.
    void setEditing(bool editing, const QString& includeDraft, const QString& excludeDraft, bool animated);
    // Whether the editor is open or opening.
    bool isEditing() const;
    // The editor row's place under the main row; none until the editor first opens.
    RSSRevealSlot* editorSlot() const { return m_editorSlot; }
    KitSwitch* enableSwitch() const { return m_switch; }
    MetallicCircleIconButton* keywordButton() const { return m_keywordButton; }
    MetallicCircleIconButton* removeButton() const { return m_removeButton; }
    MetallicCircleIconButton* previewButton() const { return m_previewButton; }
    KitTextField* includeEditor() const { return m_includeEdit; }
    KitTextField* excludeEditor() const { return m_excludeEdit; }
    QWidget* editorSaveButton() const { return m_editorSave; }

private:
    void showRule();

    RSSAutomationView& m_view;
    RSSSubscriptionRule m_rule;
    QVBoxLayout* m_layout;
    QVBoxLayout* m_textColumn;
    KitLabel* m_title;
    KitLabel* m_host;
    QHBoxLayout* m_pillRow;
    KitLabel* m_error;
    QStringList m_shownPills;
    QString m_shownGrabbed;
    KitSwitch* m_switch;
    MetallicCircleIconButton* m_keywordButton;
    MetallicCircleIconButton* m_previewButton;
    MetallicCircleIconButton* m_removeButton;
    RSSRevealSlot* m_editorSlot = nullptr;
    KitTextField* m_includeEdit = nullptr;
    KitTextField* m_excludeEdit = nullptr;
    QWidget* m_editorSave = nullptr;
};

class RSSFeedPreviewCard : public MetallicCard {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 620;
    static constexpr int kListMaxHeight = 340;
    static constexpr int kPadding = 22;
    static constexpr int kSpacing = 14;

    RSSFeedPreviewCard(RSSController& rss, std::function<QWidget*(const RSSFeedCandidate&, QWidget*)> makeRow,
        QWidget* parent = nullptr);
    // Reads the preview properties of the controller again.
    void refresh();
    // The rows listed now (at most 25).
    int rowCount() const { return m_rowCount; }
    // "Loading feed…", the error, "No items found in this feed." or empty while rows show.
    QString statusText() const;
    QSize sizeHint() const override;
    // Its height is its content's, whatever the width the layer gives.
    bool hasHeightForWidth() const override { return false; }

private:
    RSSController& m_rss;
    std::function<QWidget*(const RSSFeedCandidate&, QWidget*)> m_makeRow;
    QWidget* m_header;
    KitLabel* m_title;
    KitLabel* m_address;
    QVBoxLayout* m_body;
    int m_bodyHeight = 0;
    QString m_status;
    int m_rowCount = 0;
};

} // namespace fernwake
