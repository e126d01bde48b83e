/*
 * Checks that what the kit asks for by name is really there and resolves as expected. Icon names
 * go from the symbol table through fileNameFor to files in the Qt resources. Fonts are first
 * loaded from the application folder and then looked up through kitFont, so the loading calls must
 * stay ahead of the family checks.
 */
#include "KitTestSupport.h"

#include "kit/KitFonts.h"
#include "kit/KitIcons.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace fernwake;

namespace {

TEST(KitIcons, EveryTabledSymbolHasItsFilesInEachWeightDrawn)
{
    const QList<SymbolMapping>& table = KitIcons::symbolTable();
    ASSERT_GE(table.size(), 50);
    for (const SymbolMapping& row : table) {
        SCOPED_TRACE(row.systemName.toStdString());
        // A filled symbol has one drawing for all weights, so it needs one file; the others need a
        // regular and a bold one.
        const QStringList files = row.systemName.endsWith(QStringLiteral(".fill"))
            ? QStringList{KitIcons::fileNameFor(row.systemName, FontWeight::Regular)}
            : QStringList{KitIcons::fileNameFor(row.systemName, FontWeight::Regular),
                KitIcons::fileNameFor(row.systemName, FontWeight::Bold)};
        for (const QString& file : files)
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/fernwake/icons/") + file)) << file.toStdString();
    }
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/fernwake/icons/LICENSE")));
}

TEST(KitIcons, WeightsFollowTheSymbolNameAndFontWeight)
{
    struct Case {
        const char* name;
        FontWeight weight;
        const char* file;
    };
    // Semibold takes the bold file and Medium the regular one: folder at Semibold gives
    // folder-bold.svg, magnifyingglass at Medium gives magnifying-glass.svg.
    const Case cases[] = {
        {"xmark.circle.fill", FontWeight::Regular, "x-circle-fill.svg"},
        {"xmark.circle.fill", FontWeight::Bold, "x-circle-fill.svg"},
        {"folder", FontWeight::Semibold, "folder-bold.svg"},
        {"arrow.down", FontWeight::Bold, "arrow-down-bold.svg"},
        {"magnifyingglass", FontWeight::Medium, "magnifying-glass.svg"},
        {"link", FontWeight::Regular, "link.svg"},
        {"no.such.symbol", FontWeight::Regular, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KitIcons::fileNameFor(QString::fromLatin1(c.name), c.weight), QString::fromLatin1(c.file)) << c.name;
    // The symbols the kit itself draws are all in the table.
    for (const char* name : {"magnifyingglass", "xmark.circle.fill", "link", "folder", "doc.on.clipboard", "xmark",
             "exclamationmark.triangle.fill", "arrow.down"})
        EXPECT_TRUE(KitIcons::hasSymbol(QString::fromLatin1(name))) << name;
}

TEST(KitFonts, BundledFamiliesAndFractionalSizes)
{
    // The macro must expand to a string literal, as it is joined to the path at compile time.
    const QString directory = QStringLiteral(FERNWAKE_APP_DIR "/share/fonts");
    ASSERT_TRUE(QDir(directory).exists()) << "the build copies the fonts into the application folder";
    EXPECT_GE(KitFonts::loadBundledFonts(directory), 12);
    // A second call registers nothing twice.
    EXPECT_GE(KitFonts::loadBundledFonts(directory), 12);
    // The count belongs to the folder asked for: fonts loaded earlier do not add to it.
    EXPECT_EQ(KitFonts::loadBundledFonts(QStringLiteral("/nonexistent/fonts")), 0);

    struct Case {
        FontWeight weight;
        FontDesign design;
        const char* family;
        int qtWeight;
    };
    const Case cases[] = {
        {FontWeight::Regular, FontDesign::Default, "Inter", QFont::Normal},
        {FontWeight::Semibold, FontDesign::Default, "Inter", QFont::DemiBold},
        {FontWeight::Medium, FontDesign::Rounded, "Quicksand Medium", QFont::Medium},
        {FontWeight::Bold, FontDesign::Rounded, "Quicksand", QFont::Bold},
        {FontWeight::Semibold, FontDesign::Monospaced, "JetBrains Mono", QFont::DemiBold},
    };
    for (const Case& c : cases) {
        // QFontInfo reports the font Qt matched, not the one requested, so a substitute for a
        // missing family fails here.
        const QFontInfo info(kitFont(13, c.weight, c.design));
        EXPECT_EQ(info.family(), QString::fromLatin1(c.family));
        // Rounded rows are judged by family alone; Medium has a family name of its own there.
        if (c.design != FontDesign::Rounded) {
            EXPECT_EQ(info.weight(), c.qtWeight) << c.family;
        }
    }
    // 12.5 stays 12.5 pixels at the screen's logical resolution.
    const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    // Points times dpi / 72 gives pixels: at 96 dpi, 12.5 pixels are 9.375 points.
    EXPECT_NEAR(kitFont(12.5, FontWeight::Regular, FontDesign::Default).pointSizeF() * dpi / 72, 12.5, 1e-6);
    EXPECT_TRUE(QFontDatabase::families().contains(KitFonts::emojiFamily()));
}

} // namespace
