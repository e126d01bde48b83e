#pragma once

// The layouts' named measures beside the palette: spacing steps, the disabled fade, corner radii and
// font roles. A layout names a measure when it plays that role; a one-off distance stays a literal
// where it is used.

#include "kit/KitFonts.h"

#include <QFont>
#include <QMargins>

namespace fernwake {

// Spacing steps between and around laid-out items, in logical pixels.
struct KitSpacing {
    KitSpacing() = delete;

    static constexpr int hairline = 2; // a caption over its value
    static constexpr int tight = 4; // a symbol beside its text, a caption over its field
    static constexpr int small = 6;
    static constexpr int compact = 8;
    static constexpr int regular = 10;
    static constexpr int roomy = 12;
    static constexpr int section = 16; // between the sections of a page
    static constexpr int page = 28; // a screen's margin around its content

    // The screen margin on every side.
    static QMargins pageMargins() { return {page, page, page, page}; }
};

// How far a disabled control fades, whatever its kind.
struct KitOpacity {
    KitOpacity() = delete;

    static constexpr qreal disabled = 0.42;
};

// Corner radii of continuous rounded rectangles.
struct KitRadius {
    KitRadius() = delete;

    static constexpr qreal field = 8; // text fields and small tiles
    static constexpr qreal row = 10; // list rows and result boxes
    static constexpr qreal box = 11; // grouped boxes inside a card
    static constexpr qreal panel = 12; // a panel's inset box
};

// What a text is, so its font comes from one place.
enum class KitFontRole {
    FieldText, // a text field's monospaced entry (12.5)
    FieldFigure, // a numeric field's figures (13, monospaced)
    KeywordText, // a keyword field's entry (12, monospaced)
    FieldCaption, // a caption over a field (11 medium)
    FigureCaption, // a figure tile's caption (9.5 bold, monospaced)
    FigureValue, // a figure's value: a tile's, a stepper's (12.5 semibold, monospaced)
};

inline QFont kitFont(KitFontRole role)
{
    switch (role) {
    case KitFontRole::FieldText:
        return kitFont(12.5, FontWeight::Regular, FontDesign::Monospaced);
    case KitFontRole::FieldFigure:
        return kitFont(13, FontWeight::Regular, FontDesign::Monospaced);
    case KitFontRole::KeywordText:
        return kitFont(12, FontWeight::Regular, FontDesign::Monospaced);
    case KitFontRole::FieldCaption:
        return kitFont(11, FontWeight::Medium, FontDesign::Default);
    case KitFontRole::FigureCaption:
        return kitFont(9.5, FontWeight::Bold, FontDesign::Monospaced);
    case KitFontRole::FigureValue:
        return kitFont(12.5, FontWeight::Semibold, FontDesign::Monospaced);
    }
    return kitFont(13, FontWeight::Regular, FontDesign::Default);
}

} // namespace fernwake
