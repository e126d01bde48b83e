// The kit's plain rules: labels, where file dialogs open, and the layout arithmetic of long texts.
#include "KitTestSupport.h"

#include "kit/KitFonts.h"
#include "kit/KitMenus.h"
#include "kit/KitPainting.h"
#include "kit/KitScrollIndicator.h"
#include "kit/MetallicCard.h"

#include <QAction>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace fernwake;

TEST(KitRules, WidgetLabelsShowAmpersandsAsWritten)
{
    for (const QString& text : {QStringLiteral("Delete Transfer & Local Files…"),
             QStringLiteral("Inspect Files & Episodes…"), QStringLiteral("A && B"), QStringLiteral("Plain")}) {
        // Qt takes a single & as a mnemonic marker, and iconText() strips such markers, turning &&
        // into &. The text therefore survives the round trip when its ampersands are doubled: "A
        // && B" has to go in as "A &&&& B".
        QAction action(widgetLabel(text));
        EXPECT_EQ(action.iconText(), text);
    }
}

// Painted wrapping breaks at spaces and inside words too long for a line; a line cap elides the rest.
TEST(KitRules, WrappedLinesStayInsideTheirWidth)
{
    const QFont font = kitFont(12.5, FontWeight::Medium, FontDesign::Rounded);
    // The tail of 60 letters has no space to break at and is far wider than 200, which forces a
    // break inside the word.
    const QString link = QStringLiteral("https://tracker.example.org/announce/") + QString(60, QLatin1Char('x'));
    struct Case {
        const char* name;
        QString text;
        qreal width;
        // 0 sets no cap: "spaces break" passes 0 and still wraps to several lines.
        int maxLines;
        int expectedLines; // 0: more than one, not counted
        bool elided;
    };
    const QList<Case> cases = {
        {"short text, one line", QStringLiteral("Transfer added."), 300, 0, 1, false},
        {"spaces break", QStringLiteral("one two three four five six seven eight nine ten"), 90, 0, 0, false},
        {"a link alone breaks inside", link, 200, 0, 0, false},
        {"a link capped at two lines", QStringLiteral("Could not add ") + link, 200, 2, 2, true},
        {"a text that fits is not elided", QStringLiteral("Feeds are up to date."), 300, 2, 1, false},
        {"empty", QString(), 100, 2, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<KitTextLine> lines = wrapTextLines(c.text, font, c.width, c.maxLines);
        // A negative count stands for no lines at all: empty text yields an empty list, not one
        // blank line.
        if (c.expectedLines < 0) {
            EXPECT_TRUE(lines.isEmpty());
            continue;
        }
        if (c.expectedLines > 0) {
            EXPECT_EQ(lines.size(), c.expectedLines);
        } else {
            EXPECT_GT(lines.size(), 1);
        }
        for (const KitTextLine& line : lines) {
            // Half a pixel of tolerance: at a width of 200, a line of 200.4 passes and one of
            // 200.6 fails.
            EXPECT_LE(textWidth(font, line.text), c.width + 0.5) << line.text.toStdString();
        }
        EXPECT_EQ(!lines.isEmpty() && lines.last().text.endsWith(QChar(0x2026)), c.elided);
        if (!c.elided && !lines.isEmpty()) {
            QString joined;
            for (const KitTextLine& line : lines)
                joined += line.text;
            // Spaces at a break may be kept or dropped, so both sides are compared without them;
            // this still catches lost, repeated or reordered characters. An elided text is left
            // out because its end is gone. remove() changes its string in place, hence the copy of
            // c.text.
            EXPECT_EQ(joined.remove(QLatin1Char(' ')), QString(c.text).remove(QLatin1Char(' ')));
        }
    }
}

// The indicator lies over the content: a page that scrolls is as wide as one that does not, and the
// indicator follows and drives the area's position.
TEST(KitRules, ScrollIndicatorTakesNoWidth)
{
    QScrollArea area;
    // A frame would take its width from the viewport, which then could not measure the full 400.
    area.setFrameShape(QFrame::NoFrame);
    area.setWidgetResizable(true);
    // The scroll area takes ownership in setWidget, so the content is never deleted here.
    auto* content = new QWidget;
    content->setMinimumHeight(2000);
    area.setWidget(content);
    KitScrollIndicator* indicator = KitScrollIndicator::install(&area);
    area.resize(400, 300);
    area.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(area.viewport()->width(), 400);
    EXPECT_EQ(content->width(), 400);
    ASSERT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->geometry(), QRect(400 - KitScrollIndicator::kWidth, 0, KitScrollIndicator::kWidth, 300));
    EXPECT_EQ(KitScrollIndicator::of(&area), indicator);

    // 2000 of content in a viewport of 300 scrolls up to 1700, so neither 500 nor 900 is clamped.
    area.verticalScrollBar()->setValue(500);
    EXPECT_EQ(indicator->value(), 500);
    indicator->setValue(900);
    EXPECT_EQ(area.verticalScrollBar()->value(), 900);

    // At 100 the content is shorter than the viewport, which leaves nothing to scroll.
    content->setMinimumHeight(100);
    content->setMaximumHeight(100);
    QCoreApplication::processEvents();
    EXPECT_FALSE(indicator->isVisible());
}

// A highlighted card is its widget's shape; its shadow is painted outside it, by an ancestor.
TEST(KitRules, HighlightedCardShadowFallsOutsideItsWidget)
{
    QWidget page;
    // The page has to paint its own even grey, against which the shadow can be measured.
    page.setAutoFillBackground(true);
    QPalette grey = page.palette();
    grey.setColor(QPalette::Window, QColor(120, 120, 120));
    page.setPalette(grey);
    page.resize(300, 200);
    // The page owns the card as its child and deletes it.
    auto* card = new MetallicCard(12, true, &page);
    card->setGeometry(40, 40, 200, 80);
    page.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(card->cardRect(), QRectF(0, 0, 200, 80));
    EXPECT_EQ(card->shadowHost(), &page);
    QImage picture(page.size(), QImage::Format_ARGB32_Premultiplied);
    page.render(&picture);
    // The card ends at y = 120, so this samples 4 below its edge, within the shadow; y = 190 is 70
    // below, on bare page.
    const int below = qGray(picture.pixel(140, 40 + 80 + 4));
    const int far = qGray(picture.pixel(140, 190));
    EXPECT_LT(below, far - 5);
    // The opposite corner must match the bare page, so the darkening is local to the card.
    EXPECT_EQ(qGray(picture.pixel(5, 5)), far);
}
