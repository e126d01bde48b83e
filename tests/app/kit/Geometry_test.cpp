#include "KitTestSupport.h"

#include "kit/FernwakeBrandBadge.h"
#include "kit/FernwakeShapes.h"
#include "kit/KitIcons.h"
#include "kit/KitPainting.h"
#include "kit/MetallicCard.h"
#include "kit/MetallicCircleIconButton.h"
#include "kit/MetallicFilterChip.h"
#include "kit/MetallicProgressTrack.h"
#include "kit/SpeedSparklineView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace fernwake;

namespace {

TEST(KitGeometry, ProgressFillWidth)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double progress;
        qreal width;
        qreal fill;
    };
    const Case cases[] = {
        {-0.5, 300, 0}, // only the track
        {0, 300, 0},
        {nan, 300, 0},
        {0.001, 300, 4}, // 0.3 pt would vanish: the minimum is 4
        {0.003, 300, 4},
        {0.01, 300, 4},
        {0.02, 300, 6},
        {0.5, 300, 150},
        {1, 300, 300},
        {1.7, 300, 300}, // never past the track
        {0.5, 6, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "progress " << c.progress << " on " << c.width);
        EXPECT_NEAR(MetallicProgressTrack::fillWidth(c.progress, c.width), c.fill, 1e-9);
    }
    EXPECT_EQ(MetallicProgressTrack(0.5, false, false).sizeHint().height(), 6); // 5.5 rounded up
}

TEST(KitGeometry, SparklineScaleAndPoints)
{
    using V = SpeedSparklineView;
    EXPECT_EQ(V::scaleFor({}), 1024);
    EXPECT_EQ(V::scaleFor(QList<SpeedSample>(10, SpeedSample{0, 0})), 1024);
    EXPECT_EQ(V::scaleFor({{512, 100}, {0, 300}}), 1024);
    EXPECT_EQ(V::scaleFor({{5000, 100}, {10, 9000}}), 9000); // an upload may set the shared peak
    EXPECT_EQ(V::scaleFor({{qint64(1) << 40, 0}}), double(qint64(1) << 40));

    const QSizeF size(200, 40);
    // Zero sits 2 above the bottom, the scale 2 below the top, 512 of 1024 half way.
    EXPECT_EQ(V::pointFor(0, 0, 2, size, 1024), QPointF(0, 38));
    EXPECT_EQ(V::pointFor(1024, 1, 2, size, 1024), QPointF(200, 2));
    EXPECT_EQ(V::pointFor(512, 1, 2, size, 1024), QPointF(200, 20));
    EXPECT_EQ(V::pointFor(0, 60, 121, size, 1024).x(), 100);
}

TEST(KitGeometry, CardRimNeverGrowsTheShape)
{
    // Both rims lie inside the same outline: the filled path is the card's rect exactly.
    const QRectF rect(0, 0, 240, 96);
    const QPainterPath path = continuousRoundedRect(rect, 16);
    EXPECT_EQ(path.boundingRect(), rect);
    MetallicCard plain(16, false);
    MetallicCard highlighted(16, true);
    plain.resize(240, 96);
    highlighted.resize(240, 96);
    // The shadow falls outside the layout box: both cards are their widgets' shape, so their edges
    // line up with each other and with the column's.
    EXPECT_EQ(plain.cardRect(), QRectF(plain.rect()));
    EXPECT_EQ(highlighted.cardRect(), QRectF(highlighted.rect()));
    EXPECT_EQ(highlighted.contentsMargins(), QMargins());
    const QMargins room = MetallicCardLook::shadowMargins(true);
    MetallicCard roomy(16, true);
    roomy.setReservesShadowRoom(true);
    roomy.resize(240 + room.left() + room.right(), 96 + room.top() + room.bottom());
    EXPECT_EQ(roomy.cardRect().size(), highlighted.cardRect().size());
    EXPECT_EQ(MetallicCardLook::shadowMargins(false), QMargins());
    // A radius of 8 and 4 down: the shadow reaches 4 above, 8 aside and 12 below.
    EXPECT_EQ(room, QMargins(8, 4, 8, 12));
}

TEST(KitGeometry, ContinuousCornersStayInsideAndEaseIn)
{
    const QRectF rect(0, 0, 100, 60);
    const QPainterPath squircle = continuousRoundedRect(rect, 12);
    // The corner leaves the straight edge 1.6 radii from the corner, easing in rather than turning at
    // once: it cuts a little more than a circular corner of the radius, far less than one of 1.6 radii.
    EXPECT_EQ(QPointF(squircle.elementAt(0)), QPointF(19.2, 0));
    const auto area = [](const QPainterPath& path) {
        int inside = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 400; ++x)
                inside += path.contains(QPointF((x + 0.5) / 4, (y + 0.5) / 4)) ? 1 : 0;
        return inside;
    };
    QPainterPath circular;
    circular.addRoundedRect(rect, 12, 12);
    QPainterPath wide;
    wide.addRoundedRect(rect, 19.2, 19.2);
    EXPECT_LT(area(squircle), area(circular));
    EXPECT_GT(area(squircle), area(wide));
    // ...and still covers the middle of every edge.
    for (const QPointF p : {QPointF(50, 0.5), QPointF(99.5, 30), QPointF(50, 59.5), QPointF(0.5, 30)})
        EXPECT_TRUE(squircle.contains(p));
    // A capsule is round at both ends.
    const QPainterPath capsule = continuousCapsule(QRectF(0, 0, 80, 20));
    EXPECT_EQ(capsule.boundingRect(), QRectF(0, 0, 80, 20));
    EXPECT_FALSE(capsule.contains(QPointF(1, 1)));
    EXPECT_TRUE(capsule.contains(QPointF(10, 10)));
}

TEST(KitGeometry, ControlFrames)
{
    MetallicCircleIconButton circle(QStringLiteral("folder"), QStringLiteral("Folder"), false, {});
    EXPECT_EQ(circle.sizeHint(), QSize(30, 30));
    circle.setHighlighted(true);
    EXPECT_EQ(circle.sizeHint(), QSize(30, 30));
    MetallicPrimaryIconButton primary(QStringLiteral("plus"), QStringLiteral("Add"), {});
    EXPECT_EQ(primary.sizeHint(), QSize(31, 31));
    // Selecting a chip never resizes it.
    MetallicFilterChip chip(QStringLiteral("Downloading"), false, {});
    const QSize before = chip.sizeHint();
    chip.setSelected(true);
    EXPECT_EQ(chip.sizeHint(), before);
}

TEST(KitGeometry, BadgeScalesWithSizeAlone)
{
    EXPECT_EQ(FernwakeBrandBadge::scaleFor(false, false), QPointF(1, 1));
    EXPECT_EQ(FernwakeBrandBadge::scaleFor(false, true), QPointF(1.04, 1.04));
    EXPECT_EQ(FernwakeBrandBadge::scaleFor(true, false), QPointF(1.16, 0.84));
    EXPECT_EQ(FernwakeBrandBadge::scaleFor(true, true), QPointF(1.16, 0.84));

    // A 28 pt badge: droplet frame about 17.36, arrow font about 6.16; the corner radius does not
    // move the droplet.
    const auto dropletBounds = [](qreal size, qreal radius) {
        const QImage image = fernwake::testing::paintImage(QSize(int(size), int(size)), 4, Qt::transparent,
            [&](QPainter& p) { FernwakeBrandBadge::paint(p, QRectF(0, 0, size, size), radius, QPointF(1, 1)); });
        // Dark droplet pixels (the plate is silver).
        QRect bounds;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 250 && c.lightnessF() < 0.2)
                    bounds |= QRect(x, y, 1, 1);
            }
        return QRectF(bounds.x() / 4.0, bounds.y() / 4.0, bounds.width() / 4.0, bounds.height() / 4.0);
    };
    const QRectF small = dropletBounds(28, 6);
    const QRectF rounder = dropletBounds(28, 14);
    // The droplet spans 0.64 of its 17.36 frame across and 0.78 down.
    EXPECT_NEAR(small.width(), 17.36 * 0.64, 0.6);
    EXPECT_NEAR(small.height(), 17.36 * 0.78, 0.6);
    EXPECT_NEAR(rounder.width(), small.width(), 0.3);
    EXPECT_NEAR(rounder.center().y(), small.center().y(), 0.3);
    EXPECT_NEAR(KitIcons::symbolBoxSize(28 * 0.22), 6.16 * 1.2, 1e-9);
}

TEST(KitGeometry, ShapesStretchWithTheirRectangle)
{
    const QRectF square(0, 0, 100, 100);
    const QRectF wide(10, 20, 200, 50);
    for (const auto& make : {&FernwakeDropletShape::path, &OmbrixPlayMiniShape::path}) {
        const QPainterPath a = make(square);
        const QPainterPath b = make(wide);
        ASSERT_EQ(a.elementCount(), b.elementCount());
        for (int i = 0; i < a.elementCount(); ++i) {
            const QPainterPath::Element ea = a.elementAt(i);
            const QPainterPath::Element eb = b.elementAt(i);
            EXPECT_NEAR(eb.x, 10 + ea.x * 2, 1e-9);
            EXPECT_NEAR(eb.y, 20 + ea.y * 0.5, 1e-9);
        }
    }
    // The droplet's top point and its widest reach, as fractions of the rectangle.
    const QPainterPath droplet = FernwakeDropletShape::path(square);
    EXPECT_EQ(QPointF(droplet.elementAt(0)), QPointF(50, 12));
    EXPECT_NEAR(droplet.boundingRect().bottom(), 90, 1e-9);
    EXPECT_NEAR(OmbrixPlayMiniShape::path(square).elementAt(0).x, 14, 1e-9);
}

} // namespace
