/*
 * Builds a card from an upper-cased caption with a symbol and, below it, the caller's content. The
 * caption label carries both text and symbol, so the two setters change that one label; further
 * widgets join through the same vertical layout.
 */
#include "kit/MetallicSectionCard.h"

#include "kit/KitFonts.h"
#include "kit/KitLabel.h"
#include "kit/MetallicTheme.h"

#include <QVBoxLayout>

namespace fernwake {

namespace {

constexpr qreal eyebrowSize = 10.5;

} // namespace

MetallicSectionCard::MetallicSectionCard(const QString& eyebrow, const QString& icon, QWidget* content, QWidget* parent)
    : MetallicCard(16, false, parent)
    , m_eyebrow(new KitLabel(eyebrow.toUpper(), kitFont(eyebrowSize, FontWeight::Bold, FontDesign::Monospaced),
          MetallicTheme::secondaryText(), this))
    , m_content(content)
    , m_layout(new QVBoxLayout(this))
{
    m_eyebrow->setSymbol(icon, eyebrowSize, FontWeight::Bold);
    m_layout->setContentsMargins(18, 18, 18, 18);
    m_layout->setSpacing(12);
    m_layout->addWidget(m_eyebrow);
    // Without content the card holds just the caption until something is added to the layout.
    if (m_content)
        m_layout->addWidget(m_content);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void MetallicSectionCard::setEyebrow(const QString& eyebrow)
{
    m_eyebrow->setText(eyebrow.toUpper());
}

void MetallicSectionCard::setIcon(const QString& icon)
{
    m_eyebrow->setSymbol(icon, eyebrowSize, FontWeight::Bold);
}

} // namespace fernwake
