/*
 * Paints kit parts into off-screen images and compares single pixels with colours worked out from
 * the palette. Expected values for translucent paint come from over(), layered in painting order,
 * so a palette change moves both sides of a comparison together. Probe points are logical; at
 * ratio 2 a step of 0.5 is one device pixel. The icon, cached drawing and shadow tests instead
 * read device pixels or compare cache keys, because they check reuse and exactness rather than
 * palette colours.
 */
#include "KitTestSupport.h"

#include "kit/InlineAddTorrentBar.h"
#include "kit/KitIcons.h"
#include "kit/KitPainting.h"
#include "kit/MetallicCard.h"
#include "kit/MetallicProgressTrack.h"
#include "kit/MetallicTextButton.h"
#include "kit/MetallicTheme.h"
#include "kit/SpeedSparklineView.h"

#include <gtest/gtest.h>

using namespace fernwake;
using fernwake::testing::colorDistance;
using fernwake::testing::over;
using fernwake::testing::paintImage;
using fernwake::testing::pixelAt;

namespace {

const QColor black = Qt::black;

// A macro, so a failure is reported at the caller's line. Both colour arguments are evaluated
// again for the failure text and must have no side effects. The tolerance bounds the worst single
// channel: 0.03 is under 8 steps of 255.
#define EXPECT_COLOR_NEAR(actual, expected, tolerance)                                                                 \
    EXPECT_LE(colorDistance((actual), (expected)), (tolerance))                                                        \
        << "actual " << qPrintable((actual).name(QColor::HexArgb)) << " expected "                                     \
        << qPrintable((expected).name(QColor::HexArgb))

TEST(KitPixels, HighlightedCardRimRunsTheSilverGradientCornerToCorner)
{
    // At ratio 2 the 1.15 pt rim covers the outermost device pixels fully; the silver stops are opaque,
    // so the rim shows them unmixed: first stop at the top-leading corner, last at the bottom-trailing.
    const QImage image = paintImage(QSize(400, 400), 2, Qt::transparent,
        [](QPainter& p) { MetallicCardLook::paint(p, QRectF(0, 0, 400, 400), 16, true); });
    const QList<QColor>& stops = MetallicTheme::liquidSilverGradient().colors;
    // The probes lie 26 along the edge, past the corner radius of 16, where the rim is straight.
    // Along the diagonal of a 400 square that is about 26 / 800, or 3%, so the colour has hardly
    // left the first stop. At the other end 399.5 is device pixel 799, the last one.
    EXPECT_COLOR_NEAR(pixelAt(image, QPointF(26, 0)), stops.first(), 0.03);
    EXPECT_COLOR_NEAR(pixelAt(image, QPointF(0, 26)), stops.first(), 0.03);
    EXPECT_COLOR_NEAR(pixelAt(image, QPointF(373.5, 399.5)), stops.last(), 0.03);
    EXPECT_COLOR_NEAR(pixelAt(image, QPointF(399.5, 373.5)), stops.last(), 0.03);
    // The opposite corners sit half way along the diagonal: between the second and third stops.
    const QColor middle = pixelAt(image, QPointF(399.5, 26));
    // Here the diagonal position is about (399.5 + 26) / 800 = 0.53. The check is relative, so it
    // does not depend on the exact mix of the two neighbouring stops.
    EXPECT_LT(colorDistance(middle, stops[1]), colorDistance(middle, stops.first()));
}

TEST(KitPixels, PlainCardRimIsChromeStrokeOverTheSurface)
{
    const QImage image = paintImage(QSize(400, 400), 2, Qt::transparent,
        [](QPainter& p) { MetallicCardLook::paint(p, QRectF(0, 0, 400, 400), 16, false); });
    const ThemeGradient& rim = MetallicTheme::chromeStroke();
    const ThemeGradient& surface = MetallicTheme::surfaceGradient();
    // Rim and surface are both translucent and the image starts transparent, so alpha is checked
    // too: 0.34 + 0.92 * (1 - 0.34) gives about 0.947 at this end.
    EXPECT_COLOR_NEAR(pixelAt(image, QPointF(26, 0)), over(rim.colors.first(), surface.colors.first()), 0.04);
    EXPECT_COLOR_NEAR(pixelAt(image, QPointF(373.5, 399.5)), over(rim.colors.last(), surface.colors.last()), 0.04);
    // Inside, away from the rim: the surface alone, translucent as the palette says.
    EXPECT_NEAR(pixelAt(image, QPointF(200, 200)).alphaF(), (0.92 + 0.95) / 2, 0.02);
    // No shadow outside a plain card, a visible one under a highlighted card.
    const QImage withRoom = paintImage(QSize(420, 420), 2, Qt::transparent,
        [](QPainter& p) { MetallicCardLook::paint(p, QRectF(10, 10, 400, 400), 16, false); });
    // The card ends at y = 410, so this point is 4 below the middle of its bottom edge. The margin
    // of 10 around the card leaves room for paint outside it.
    EXPECT_EQ(pixelAt(withRoom, QPointF(210, 414)).alpha(), 0);
    const QImage shadowed = paintImage(QSize(420, 420), 2, Qt::transparent,
        [](QPainter& p) { MetallicCardLook::paint(p, QRectF(10, 10, 400, 400), 16, true); });
    EXPECT_GT(pixelAt(shadowed, QPointF(210, 414)).alpha(), 10);
}

TEST(KitPixels, ProgressFillEndColours)
{
    struct Case {
        const char* name;
        double progress;
        bool finished;
        bool paused;
        QColor left;
        QColor right;
    };
    // The track is itself translucent, so it is flattened onto the black background first and then
    // serves as the opaque base for the fills: the paused fill becomes 0.32 + 0.08 * 0.68 = 0.3744
    // grey.
    const QColor track = over(withOpacity(Qt::white, 0.08), black);
    const ThemeGradient& active = MetallicTheme::activeProgressGradient();
    const ThemeGradient& done = MetallicTheme::completedProgressGradient();
    const QColor pausedFill = over(withOpacity(Qt::white, 0.32), track);
    // The active stops are opaque and need no mixing, while the finished gradient starts at
    // opacity 0.8 and lets the track through. Progress outside 0 to 1 must look like the nearer
    // end of the range.
    const Case cases[] = {
        {"running", 1, false, false, active.colors.first(), active.colors.last()},
        {"finished", 1, true, false, over(done.colors.first(), track), over(done.colors.last(), track)},
        {"paused", 1, false, true, pausedFill, pausedFill},
        {"paused wins over finished", 1, true, true, pausedFill, pausedFill},
        {"past the end", 1.7, false, false, active.colors.first(), active.colors.last()},
        {"nothing yet", 0, false, false, track, track},
        {"below zero", -0.5, false, false, track, track},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = paintImage(QSize(300, 6), 2, black, [&](QPainter& p) {
            MetallicProgressTrack::paint(p, QRectF(0, 0, 300, 6), c.progress, c.finished, c.paused);
        });
        // Both probes sit on the vertical middle, at 1% and 98.8% of the width, close enough to
        // the ends for the gradient's end colours to hold within the tolerance.
        EXPECT_COLOR_NEAR(pixelAt(image, QPointF(3, 3)), c.left, 0.03);
        EXPECT_COLOR_NEAR(pixelAt(image, QPointF(296.5, 3)), c.right, 0.03);
    }
}

TEST(KitPixels, TinyProgressShowsTheFourPointMinimum)
{
    // A progress of 0.001 would be only 0.3 wide on a 300 track. The minimum of 4 puts x = 2
    // inside the fill and leaves x = 6 on bare track.
    const QImage image = paintImage(QSize(300, 6), 2, black,
        [](QPainter& p) { MetallicProgressTrack::paint(p, QRectF(0, 0, 300, 6), 0.001, false, false); });
    const QColor track = over(withOpacity(Qt::white, 0.08), black);
    EXPECT_GT(pixelAt(image, QPointF(2, 3)).lightnessF(), 0.5);
    EXPECT_COLOR_NEAR(pixelAt(image, QPointF(6, 3)), track, 0.02);
}

TEST(KitPixels, SparklineDrawsNothingBelowTwoSamples)
{
    for (const QList<SpeedSample>& samples : {QList<SpeedSample>(), QList<SpeedSample>{{4000, 2000}}}) {
        // On a transparent background a stray mark of whatever colour shows up as alpha above 0.
        const QImage image = paintImage(QSize(120, 40), 2, Qt::transparent,
            [&](QPainter& p) { SpeedSparklineView::paint(p, QRectF(0, 0, 120, 40), samples); });
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(image.pixelColor(x, y).alpha(), 0);
    }
    // All zero: both lines flat 2 above the bottom, download on top in silver ice.
    const QImage flat = paintImage(QSize(120, 40), 2, black,
        [](QPainter& p) { SpeedSparklineView::paint(p, QRectF(0, 0, 120, 40), QList<SpeedSample>(5, SpeedSample{})); });
    // The image is 40 high, so y = 38 lies on the flat line.
    const QColor line = pixelAt(flat, QPointF(60, 38));
    EXPECT_COLOR_NEAR(line, over(withOpacity(MetallicTheme::accentSilverIce(), 0.9), black), 0.06);
    EXPECT_EQ(pixelAt(flat, QPointF(60, 20)), QColor(black));
}

TEST(KitPixels, DisabledAddButtonIsFaded)
{
    const QSizeF size = MetallicTextButton::sizeFor(MetallicButtonStyle::Primary, QStringLiteral("Add"));
    // toSize() rounds to whole numbers; the extra 2 each way keep a fractional button size from
    // being clipped by the image.
    const auto fillAt = [&](bool enabled) {
        const QImage image = paintImage(size.toSize() + QSize(2, 2), 2, black, [&](QPainter& p) {
            MetallicTextButton::paint(p, QRectF(QPointF(0, 0), size), MetallicButtonStyle::Primary,
                QStringLiteral("Add"), {0, enabled, false});
        });
        // Left of the label, on the vertical middle: the gradient's middle stop.
        return pixelAt(image, QPointF(6, size.height() / 2));
    };
    const QColor middle = MetallicTheme::primaryButtonGradient().colors[1];
    EXPECT_COLOR_NEAR(fillAt(true), middle, 0.04);
    const QColor disabled = fillAt(false);
    // Black adds nothing to the mix, so the faded fill is the enabled colour with each channel
    // multiplied by 0.42.
    EXPECT_COLOR_NEAR(disabled, over(withOpacity(middle, 0.42), black), 0.04);

    // The bar's own Add button follows its text.
    InlineAddTorrentBar bar({QStringLiteral("  \n"), {}}, {QString(), {}}, std::nullopt, {}, {}, {});
    // Blanks and a line break count as no text. The button must follow setUrlText() at once, as no
    // events are processed in between.
    EXPECT_FALSE(bar.addButton()->isEnabled());
    bar.setUrlText(QStringLiteral("magnet:?xt=urn:btih:abc"));
    EXPECT_TRUE(bar.addButton()->isEnabled());
}

TEST(KitPixels, SymbolsAreTintedAndCached)
{
    const QColor mint = MetallicTheme::accentMint();
    const QPixmap pixmap =
        KitIcons::symbolPixmap(QStringLiteral("circle.fill.missing"), 12, FontWeight::Regular, mint, 2);
    // An unknown symbol name gives a null pixmap, not a placeholder image.
    EXPECT_TRUE(pixmap.isNull());
    const QPixmap filled = KitIcons::symbolPixmap(QStringLiteral("pause.fill"), 20, FontWeight::Regular, mint, 2);
    ASSERT_FALSE(filled.isNull());
    // The size is in device pixels: 48 at ratio 2 is a 24 point square for a 20 point symbol.
    EXPECT_EQ(filled.size(), QSize(48, 48));
    EXPECT_EQ(filled.devicePixelRatio(), 2);
    // Inside the left bar of the pause glyph the tint shows at full strength.
    const QImage image = filled.toImage();
    QColor strongest(Qt::transparent);
    // Taking the most opaque pixel of the middle row avoids depending on where the glyph's bar
    // starts, and skips its softened edges. An empty row leaves alpha 0 and fails the comparison.
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, image.height() / 2);
        if (c.alpha() > strongest.alpha())
            strongest = c;
    }
    EXPECT_COLOR_NEAR(strongest, mint, 0.02);
    const QPixmap again = KitIcons::symbolPixmap(QStringLiteral("pause.fill"), 20, FontWeight::Regular, mint, 2);
    // Copies of a pixmap share their cache key while a fresh drawing gets a new one, so equal keys
    // prove reuse.
    EXPECT_EQ(again.cacheKey(), filled.cacheKey());
    const QPixmap half =
        KitIcons::symbolPixmap(QStringLiteral("pause.fill"), 20, FontWeight::Regular, withOpacity(mint, 0.5), 2);
    // The tint's opacity has to be part of the lookup, or the half-strength icon would come back
    // at full strength.
    EXPECT_NE(half.cacheKey(), filled.cacheKey());
}

TEST(KitPixels, CachedDrawingsStaySharpAtRatioTwo)
{
    const auto expectSharp = [](const QImage& image) {
        // Device columns 8 and 9 are the bar, 7 and 10 are not: no smeared upscale of a 1x drawing.
        EXPECT_EQ(image.pixelColor(7, 8), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(8, 8), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(9, 8), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(10, 8), QColor(Qt::black));
    };
    // Without this, a drawing kept from earlier under the same key could be probed instead of a
    // new one.
    clearPaintCache();
    // The bar covers x from 4 to 5 and y from 2 to 8, which is device columns 8 and 9 and rows 4
    // to 15, so the probed row 8 crosses it.
    expectSharp(paintImage(QSize(12, 10), 2, black, [](QPainter& p) {
        paintCached(p, QRectF(4, 2, 1, 6), QStringLiteral("test-bar"),
            [](QPainter& q, const QRectF& r) { q.fillRect(r, Qt::white); });
    }));
}

TEST(KitPixels, ALongCardsShadowIsTheShortCardsShadowStretched)
{
    // A card short enough to be blurred whole, and a long one whose middle is stretched from a small
    // blur: ends and middle must be the very pixels of the whole blur, at both ratios.
    for (const qreal ratio : {1.0, 2.0}) {
        const QColor colour(0, 0, 0, 140);
        const QImage whole = shadowPixmap(QSizeF(100, 100), 15, 18, colour, ratio).toImage();
        const QImage stretched = shadowPixmap(QSizeF(900, 100), 15, 18, colour, ratio).toImage();
        // The loops use one row number for both images, so unequal heights must stop the test
        // first.
        ASSERT_EQ(whole.height(), stretched.height());
        const int half = whole.width() / 2;
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < half; ++x) {
                differing += whole.pixel(x, y) != stretched.pixel(x, y);
                // The right half is compared counting inwards from each image's own right edge,
                // since the widths differ.
                differing += whole.pixel(whole.width() - 1 - x, y) != stretched.pixel(stretched.width() - 1 - x, y);
            }
            // Between the two ends, each column of the long shadow must repeat the short one's
            // centre column. Together the three comparisons cover the long image completely.
            for (int x = half; x < stretched.width() - half; ++x)
                differing += whole.pixel(half, y) != stretched.pixel(x, y);
        }
        EXPECT_EQ(differing, 0) << "ratio " << ratio;
    }
}

} // namespace
