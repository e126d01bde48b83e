#include "kit/KitTextField.h"

#include "kit/MetallicTheme.h"

#include <QLineEdit>
#include <QPalette>

namespace fernwake {

void applyKitTextFieldLook(QLineEdit* edit, const QFont& font)
{
    edit->setFrame(false);
    edit->setFont(font);
    edit->setAutoFillBackground(false);
    edit->setAttribute(Qt::WA_TranslucentBackground);
    edit->setTextMargins(0, 0, 0, 0);
    QPalette palette = edit->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Window, Qt::transparent);
        palette.setColor(group, QPalette::Text, MetallicTheme::primaryText());
        palette.setColor(group, QPalette::PlaceholderText, MetallicTheme::mutedText());
        palette.setColor(group, QPalette::Highlight, withOpacity(MetallicTheme::accentSilverIce(), 0.38));
        palette.setColor(group, QPalette::HighlightedText, MetallicTheme::primaryText());
    }
    edit->setPalette(palette);
}

} // namespace fernwake
