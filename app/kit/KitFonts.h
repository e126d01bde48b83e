#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace fernwake {

enum class FontWeight { Regular, Medium, Semibold, Bold };
// The system font is Inter, "rounded" is Quicksand, "monospaced" is JetBrains Mono.
enum class FontDesign { Default, Rounded, Monospaced };

// The kit's font at `pixelSize` device-independent pixels (a point of the design is one pixel).
// Fractional sizes stay fractional: the size is set in points scaled to the logical DPI.
QFont kitFont(qreal pixelSize, FontWeight weight, FontDesign design);

struct KitFonts {
    KitFonts() = delete;

    // Fernwake.app/share/fonts next to the running program's bin/ folder.
    static QString bundledFontsDirectory();
    // Registers every font file in `directory` with QFontDatabase; returns how many loaded. Safe to call
    // more than once: files already registered are skipped. A missing folder loads nothing, and the kit
    // then falls back to whatever the desktop has under the same family names.
    static int loadBundledFonts(const QString& directory);
    // The family names used for each design.
    static QString familyFor(FontDesign design);
    // The colour emoji family, added as a fallback behind every kit family.
    static QString emojiFamily();
};

} // namespace fernwake
