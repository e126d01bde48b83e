/*
 * Compares the palette's gradients and plain colours with written numbers, without painting
 * anything. A table fixes the direction and stop opacities of the gradients it lists; the next
 * test checks where stops sit and which line over() lays across a rectangle. The closeness of
 * 0.002 just covers rounding a component to 8 bits, which moves it by at most 1/510, about
 * 0.00196.
 */
#include "kit/MetallicTheme.h"

#include <gtest/gtest.h>

using namespace fernwake;

namespace {

struct GradientCase {
    const char* name;
    const ThemeGradient& gradient;
    ThemeGradient::Direction direction;
    QList<double> opacities;
};

TEST(MetallicTheme, GradientsHaveTheirDirectionsAndOpacities)
{
    using D = ThemeGradient::Direction;
    const GradientCase cases[] = {
        {"canvasGradient", MetallicTheme::canvasGradient(), D::Diagonal, {1, 1, 1}},
        {"surfaceGradient", MetallicTheme::surfaceGradient(), D::Diagonal, {0.92, 0.95}},
        {"chromeStroke", MetallicTheme::chromeStroke(), D::Diagonal, {0.34, 0.14, 0.07, 0.2}},
        {"liquidSilverGradient", MetallicTheme::liquidSilverGradient(), D::Diagonal, {1, 1, 1, 1}},
        {"primaryButtonGradient", MetallicTheme::primaryButtonGradient(), D::TopToBottom, {1, 1, 1}},
        {"activeProgressGradient", MetallicTheme::activeProgressGradient(), D::LeadingToTrailing, {1, 1}},
        {"completedProgressGradient", MetallicTheme::completedProgressGradient(), D::LeadingToTrailing, {0.8, 1}},
        {"glassGlareFill", MetallicTheme::glassGlareFill(), D::Diagonal, {0.145, 0.05, 0.022}},
    };
    for (const GradientCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.gradient.direction, c.direction);
        // The opacity list also fixes the number of stops. A mismatch ends the test here, before
        // the loop can index past the shorter list.
        ASSERT_EQ(c.gradient.colors.size(), c.opacities.size());
        for (qsizetype i = 0; i < c.opacities.size(); ++i)
            EXPECT_NEAR(c.gradient.colors[i].alphaF(), c.opacities[i], 0.002);
    }
}

TEST(MetallicTheme, StopsAreEvenlySpacedAndLaidOverTheShape)
{
    const QGradientStops four = MetallicTheme::chromeStroke().stops();
    ASSERT_EQ(four.size(), 4);
    EXPECT_DOUBLE_EQ(four[0].first, 0);
    EXPECT_NEAR(four[1].first, 1.0 / 3, 1e-12);
    EXPECT_NEAR(four[2].first, 2.0 / 3, 1e-12);
    EXPECT_DOUBLE_EQ(four[3].first, 1);
    // chromeStroke alternates white and tinted stops.
    EXPECT_EQ(four[0].second.rgb(), QColor(Qt::white).rgb());
    // rgb() leaves opacity out and reports alpha as 255, so a white stop equals plain white
    // whether its own opacity is 0.34 or 0.07.
    EXPECT_NE(four[1].second.rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(four[2].second.rgb(), QColor(Qt::white).rgb());

    // Neither at the origin nor square, so a dropped offset or swapped sides would show. The
    // vertical gradient runs along the centre x, 10 + 200 / 2 = 110, from 20 to 60; the horizontal
    // one along the centre y, 20 + 40 / 2 = 40, from 10 to 210.
    const QRectF rect(10, 20, 200, 40);
    const QLinearGradient diagonal = MetallicTheme::surfaceGradient().over(rect);
    EXPECT_EQ(diagonal.start(), rect.topLeft());
    EXPECT_EQ(diagonal.finalStop(), rect.bottomRight());
    const QLinearGradient down = MetallicTheme::primaryButtonGradient().over(rect);
    EXPECT_EQ(down.start(), QPointF(110, 20));
    EXPECT_EQ(down.finalStop(), QPointF(110, 60));
    const QLinearGradient across = MetallicTheme::activeProgressGradient().over(rect);
    EXPECT_EQ(across.start(), QPointF(10, 40));
    EXPECT_EQ(across.finalStop(), QPointF(210, 40));
}

TEST(MetallicTheme, PlainColoursAreTheWrittenComponents)
{
    const QColor mint = MetallicTheme::accentMint();
    EXPECT_NEAR(mint.redF(), 0.76, 0.002);
    EXPECT_NEAR(mint.greenF(), 0.88, 0.002);
    EXPECT_NEAR(mint.blueF(), 0.83, 0.002);
    EXPECT_NEAR(MetallicTheme::recessedFill().alphaF(), 0.28, 0.002);
    EXPECT_EQ(MetallicTheme::recessedFill().rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(MetallicTheme::subtlePillFill().alphaF(), 0.065, 0.002);
    EXPECT_NEAR(MetallicTheme::subtleBorder().alphaF(), 0.1, 0.002);
    // Each member is one value made once.
    EXPECT_EQ(&MetallicTheme::accentMint(), &MetallicTheme::accentMint());
}

} // namespace
