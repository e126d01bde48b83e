/*
 * Builds one QPalette from theme colours and fixed dark shades, then installs it on the
 * application along with the Fusion style. darkPalette only computes a value, so it can be called
 * again at no risk to what is on screen; applyDarkLook is the step that changes the running
 * application.
 */
#include "shell/DarkPalette.h"

#include "kit/MetallicTheme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace fernwake {

QPalette darkPalette()
{
    using T = MetallicTheme;
    const QColor window = themeColor(0.082, 0.094, 0.118);
    const QColor base = themeColor(0.055, 0.063, 0.082);
    const QColor button = themeColor(0.145, 0.161, 0.192);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, T::primaryText());
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, button);
    palette.setColor(QPalette::ToolTipBase, button);
    palette.setColor(QPalette::ToolTipText, T::primaryText());
    palette.setColor(QPalette::PlaceholderText, T::mutedText());
    palette.setColor(QPalette::Text, T::primaryText());
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, T::primaryText());
    palette.setColor(QPalette::BrightText, T::accentError());
    palette.setColor(QPalette::Highlight, T::accentMint());
    palette.setColor(QPalette::HighlightedText, T::inkOnSilver());
    palette.setColor(QPalette::Link, T::accentSilverIce());
    palette.setColor(QPalette::Light, themeColor(0.22, 0.24, 0.28));
    palette.setColor(QPalette::Midlight, themeColor(0.18, 0.2, 0.23));
    palette.setColor(QPalette::Mid, themeColor(0.12, 0.13, 0.16));
    palette.setColor(QPalette::Dark, themeColor(0.04, 0.045, 0.06));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    // The two-argument setColor fills every colour group, disabled included, so this override has
    // to follow the calls above; placed before them it would be overwritten with the primary text
    // colour.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, T::mutedText());
    }
    return palette;
}

void applyDarkLook(QApplication& application)
{
    // Fusion draws the few native controls from the palette alone.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) {
        // QApplication takes ownership of the style. When Fusion cannot be created the current
        // style stays and the palette is still set.
        QApplication::setStyle(style);
    }
    application.setPalette(darkPalette());
}

} // namespace fernwake
