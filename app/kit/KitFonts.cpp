#include "kit/KitFonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>

namespace fernwake {

namespace {

qreal logicalDpi()
{
    // QImage takes its default resolution from the primary screen too, so the same size results on
    // screen and in rendered images.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const qreal dpi = screen->logicalDotsPerInchY();
        if (dpi > 0)
            return dpi;
    }
    return 96.0;
}

QFont::Weight qtWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::Regular:
        return QFont::Normal;
    case FontWeight::Medium:
        return QFont::Medium;
    case FontWeight::Semibold:
        return QFont::DemiBold;
    case FontWeight::Bold:
        return QFont::Bold;
    }
    return QFont::Normal;
}

QSet<QString>& loadedFiles()
{
    static QSet<QString> files;
    return files;
}

} // namespace

QFont kitFont(qreal pixelSize, FontWeight weight, FontDesign design)
{
    // The application's own fonts are registered before the first kit font is made, so the look does
    // not depend on whether the desktop has them; outside the application folder this finds nothing.
    static const bool bundledLoaded = [] {
        KitFonts::loadBundledFonts(KitFonts::bundledFontsDirectory());
        return true;
    }();
    (void)bundledLoaded;
    QFont font(KitFonts::familyFor(design));
    // Debian's Quicksand names its medium weight as a family of its own.
    if (design == FontDesign::Rounded && weight == FontWeight::Medium)
        font.setFamilies({QStringLiteral("Quicksand Medium"), KitFonts::familyFor(design), KitFonts::emojiFamily()});
    else
        font.setFamilies({KitFonts::familyFor(design), KitFonts::emojiFamily()});
    font.setPointSizeF(pixelSize * 72.0 / logicalDpi());
    font.setWeight(qtWeight(weight));
    font.setStyleHint(design == FontDesign::Monospaced ? QFont::Monospace : QFont::SansSerif);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QString KitFonts::bundledFontsDirectory()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../share/fonts"));
}

int KitFonts::loadBundledFonts(const QString& directory)
{
    const QDir dir(directory);
    int loaded = 0;
    const QStringList files =
        dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const QString path = QDir::cleanPath(dir.absoluteFilePath(name));
        if (loadedFiles().contains(path)) {
            ++loaded;
            continue;
        }
        if (QFontDatabase::addApplicationFont(path) >= 0) {
            loadedFiles().insert(path);
            ++loaded;
        }
    }
    return loaded;
}

QString KitFonts::familyFor(FontDesign design)
{
    switch (design) {
    case FontDesign::Default:
        return QStringLiteral("Inter");
    case FontDesign::Rounded:
        return QStringLiteral("Quicksand");
    case FontDesign::Monospaced:
        return QStringLiteral("JetBrains Mono");
    }
    return QStringLiteral("Inter");
}

QString KitFonts::emojiFamily()
{
    return QStringLiteral("Noto Color Emoji");
}

} // namespace fernwake
