#pragma once

#include "kit/MetallicCard.h"

#include <QString>

class QVBoxLayout;

namespace fernwake {

class KitLabel;

// A captioned card grouping controls: an upper-case monospaced eyebrow with its symbol, then the
// content; padding 18, the full available width, the plain card with corner radius 16.
class MetallicSectionCard : public MetallicCard {
    Q_OBJECT
public:
    // `content` (may be null) is reparented into the card under the eyebrow.
    MetallicSectionCard(const QString& eyebrow, const QString& icon, QWidget* content, QWidget* parent = nullptr);

    void setEyebrow(const QString& eyebrow);
    void setIcon(const QString& icon);
    QWidget* content() const { return m_content; }
    // Further content goes below the first, 12 apart.
    QVBoxLayout* contentLayout() const { return m_layout; }

private:
    KitLabel* m_eyebrow;
    QWidget* m_content;
    QVBoxLayout* m_layout;
};

} // namespace fernwake
