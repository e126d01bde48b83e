/*
 * Builds sample screens of the kit's widgets for the gallery, one function per scene, and
 * registers each with a name and a size. A scene function makes a fresh Canvas, fills it with
 * titled rows of captioned cells, and returns it with no parent, so the caller takes ownership.
 * States that need input are shown in three ways: a synthetic mouse press that is not followed by
 * a release, a setter called on the live widget, or a static paint function run inside a Painted
 * widget. Registration passes the functions themselves, so no widget exists until a scene is asked
 * for.
 */
#include "GalleryScenes.h"

#include "kit/Kit.h"
#include "scene-shots/KitScenes.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace fernwake::gallery {

namespace {

// The screens' background, so the kit is seen on what it sits on.
class Canvas : public QWidget {
public:
    // Installs the vertical layout that column() relies on, so nothing may be added to a Canvas
    // before this has run. Every scene appends its rows to this one layout from top to bottom.
    Canvas()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 20, 24, 24);
        layout->setSpacing(14);
    }
    // The unchecked cast holds because the constructor installs a QVBoxLayout and nothing here
    // replaces it. Giving a Canvas another kind of layout would make this cast undefined
    // behaviour.
    QVBoxLayout* column() const { return static_cast<QVBoxLayout*>(layout()); }

    // A titled row of cells, each a widget with a caption under it.
    QHBoxLayout* addRow(const QString& title)
    {
        // The heading is added even when the title is empty. progressScene uses that for rows that
        // continue the one above under a blank heading.
        auto* heading = new KitLabel(title.toUpper(), kitFont(10.5, FontWeight::Bold, FontDesign::Monospaced),
            MetallicTheme::secondaryText(), this);
        column()->addWidget(heading);
        auto* row = new QHBoxLayout;
        row->setSpacing(18);
        row->setContentsMargins(0, 0, 0, 6);
        // Nesting the row in the column hands its ownership to the canvas, so widgets added to it
        // later become children of the canvas. Callers close a row with addStretch(1), which takes
        // up the spare width; without it that width would be shared among the cells and spread
        // them apart.
        column()->addLayout(row);
        return row;
    }

    // Wraps the widget and its caption in a box, which takes ownership of both. The return value
    // is the box and not the widget, so a caller that wants the control back must keep its own
    // pointer or look it up with findChild.
    QWidget* cell(QHBoxLayout* row, QWidget* widget, const QString& caption, Qt::Alignment align = Qt::AlignLeft)
    {
        auto* box = new QWidget(this);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        widget->setParent(box);
        // With a horizontal alignment the widget keeps its preferred width. Without one, a widget
        // free to grow would be stretched whenever its caption is wider than it is.
        layout->addWidget(widget, 0, align);
        auto* label = new KitLabel(
            caption, kitFont(10, FontWeight::Regular, FontDesign::Monospaced), MetallicTheme::mutedText(), box);
        layout->addWidget(label, 0, align);
        layout->addStretch(1);
        // Top alignment lets each box keep its own height, so a short control and a tall card in
        // the same row start at the same upper edge and neither is stretched to match the other.
        row->addWidget(box, 0, Qt::AlignTop);
        return box;
    }

protected:
    // The brush is built from the current rectangle on each paint, so the gradient spans the whole
    // canvas at whatever size the scene is given.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), MetallicTheme::canvasGradient().brush(QRectF(rect())));
    }
};

// Holds a button down as the pointer would, so the pressed look shows.
void holdDown(QWidget* widget)
{
    // The point comes from the size the widget has now, which may not be its final one, since
    // scenes call this before they are shown and laid out. Half the current width and height lies
    // inside the current rectangle, so a control that checks where it was hit sees a press on
    // itself.
    const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent press(
        QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    // No release follows, which is what leaves the control down when the scene is drawn.
    QApplication::sendEvent(widget, &press);
}

// A widget that draws with a static paint function, for states a live widget only reaches by input.
class Painted : public QWidget {
public:
    // The function runs on every paint, long after the scene function that made it has returned,
    // so its lambda must capture by value. It must also not be empty, because calling an empty
    // std::function throws.
    Painted(QSize size, std::function<void(QPainter&, const QRectF&)> paint)
        : m_paint(std::move(paint))
    {
        // There is no layout and no size hint here, so the fixed size is what gives the widget its
        // room in a cell.
        setFixedSize(size);
        // Whatever the paint function leaves untouched shows the canvas behind it, as it would
        // around a real control with rounded corners.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_paint(painter, QRectF(rect()));
    }

private:
    std::function<void(QPainter&, const QRectF&)> m_paint;
};

// Rounds each side up, because widget sizes are whole pixels and rounding down would cut off the
// last partly covered one. A size of 61.2 by 27.5 becomes 62 by 28.
QSize ceilSize(QSizeF size)
{
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

// The rim is stroked after the fill so the fill cannot cover it. It also keeps the outline visible
// for colours that are close to the background or nearly transparent.
QWidget* swatch(const QColor& color)
{
    return new Painted(QSize(92, 44), [color](QPainter& painter, const QRectF& rect) {
        painter.setRenderHint(QPainter::Antialiasing);
        fillContinuousRect(painter, rect, 9, color);
        strokeRimInside(painter, rect, 9, MetallicTheme::subtleBorder(), 0.75);
    });
}

// Shows a gradient in the role it is meant for. With asRim it becomes a stroke of width 3 over a
// 3% white fill, so the edge can be judged alone; otherwise it fills the whole shape. The brush is
// made inside the paint function because it depends on the rectangle being painted.
QWidget* gradientSwatch(const ThemeGradient& gradient, bool asRim)
{
    return new Painted(QSize(132, 52), [gradient, asRim](QPainter& painter, const QRectF& rect) {
        painter.setRenderHint(QPainter::Antialiasing);
        if (asRim) {
            fillContinuousRect(painter, rect, 12, withOpacity(Qt::white, 0.03));
            strokeRimInside(painter, rect, 12, gradient.brush(rect), 3);
        } else {
            fillContinuousRect(painter, rect, 12, gradient.brush(rect));
        }
    });
}

QWidget* paletteScene()
{
    auto* canvas = new Canvas;
    auto* colours = canvas->addRow(QStringLiteral("Colours"));
    // The captions are typed by hand beside each value, so a renamed colour needs its string
    // changed too, and a new theme colour does not appear until it is added to this list.
    const QList<std::pair<QString, QColor>> plain = {
        {QStringLiteral("accentMint"), MetallicTheme::accentMint()},
        {QStringLiteral("accentSilverIce"), MetallicTheme::accentSilverIce()},
        {QStringLiteral("accentWarning"), MetallicTheme::accentWarning()},
        {QStringLiteral("accentError"), MetallicTheme::accentError()},
        {QStringLiteral("inkOnSilver"), MetallicTheme::inkOnSilver()},
        {QStringLiteral("primaryText"), MetallicTheme::primaryText()},
        {QStringLiteral("secondaryText"), MetallicTheme::secondaryText()},
        {QStringLiteral("mutedText"), MetallicTheme::mutedText()},
        {QStringLiteral("recessedFill"), MetallicTheme::recessedFill()},
        {QStringLiteral("subtlePillFill"), MetallicTheme::subtlePillFill()},
        {QStringLiteral("subtleBorder"), MetallicTheme::subtleBorder()},
    };
    for (const auto& [name, color] : plain)
        canvas->cell(colours, swatch(color), name);
    colours->addStretch(1);
    auto* gradients = canvas->addRow(QStringLiteral("Gradients"));
    // The last member of each entry is passed on as asRim. chromeStroke is the one entry that sets
    // it, and its caption says so.
    const QList<std::tuple<QString, ThemeGradient, bool>> fills = {
        {QStringLiteral("canvasGradient"), MetallicTheme::canvasGradient(), false},
        {QStringLiteral("surfaceGradient"), MetallicTheme::surfaceGradient(), false},
        {QStringLiteral("chromeStroke (rim)"), MetallicTheme::chromeStroke(), true},
        {QStringLiteral("liquidSilverGradient"), MetallicTheme::liquidSilverGradient(), false},
        {QStringLiteral("primaryButtonGradient"), MetallicTheme::primaryButtonGradient(), false},
        {QStringLiteral("activeProgressGradient"), MetallicTheme::activeProgressGradient(), false},
        {QStringLiteral("completedProgress"), MetallicTheme::completedProgressGradient(), false},
        {QStringLiteral("glassGlareFill"), MetallicTheme::glassGlareFill(), false},
    };
    for (const auto& [name, gradient, asRim] : fills)
        canvas->cell(gradients, gradientSwatch(gradient, asRim), name);
    gradients->addStretch(1);
    canvas->column()->addStretch(1);
    return canvas;
}

QWidget* cardScene()
{
    auto* canvas = new Canvas;
    auto* row = canvas->addRow(QStringLiteral("Cards"));
    // Makes a card whose labels state its own settings. The new widget has no parent until cell()
    // puts it in a box.
    const auto card = [](qreal radius, bool highlighted) {
        auto* body = new MetallicCard(radius, highlighted);
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(18, 18, 18, 18);
        layout->addWidget(new KitLabel(highlighted ? QStringLiteral("Highlighted") : QStringLiteral("Plain"),
            kitFont(13, FontWeight::Semibold, FontDesign::Default), MetallicTheme::primaryText(), body));
        layout->addWidget(new KitLabel(QStringLiteral("corner radius %1").arg(radius),
            kitFont(12, FontWeight::Regular, FontDesign::Default), MetallicTheme::secondaryText(), body));
        // The card's own margins are added on top of 240 by 96, so the area inside them stays the
        // same whatever the card reserves around itself. If it reserved 10 on each side, the
        // widget would be 260 by 116. The layout's margins of 18 lie within that area and leave
        // 204 by 60 for the two labels.
        body->setFixedSize(QSize(240, 96)
            + QSize(body->contentsMargins().left() + body->contentsMargins().right(),
                body->contentsMargins().top() + body->contentsMargins().bottom()));
        return body;
    };
    canvas->cell(row, card(16, false), QStringLiteral("metallicCard(16, false)"));
    canvas->cell(row, card(16, true), QStringLiteral("metallicCard(16, true)"));
    canvas->cell(row, card(13, true), QStringLiteral("metallicCard(13, true)"));
    canvas->cell(row, card(8, false), QStringLiteral("metallicCard(8, false)"));
    row->addStretch(1);

    auto* sections = canvas->addRow(QStringLiteral("Section cards"));
    auto* content = new KitLabel(QStringLiteral("Peer traffic is bound to the chosen interface."),
        kitFont(12.5, FontWeight::Regular, FontDesign::Default), MetallicTheme::primaryText());
    auto* section =
        new MetallicSectionCard(QStringLiteral("VPN Lock & Privacy"), QStringLiteral("lock.shield"), content);
    section->setFixedWidth(420);
    canvas->cell(sections, section, QStringLiteral("MetallicSectionCard"));
    // A section card takes a single content widget, so the two buttons are gathered in a plain
    // container. Its margins are zero so that the card's own spacing is what shows, and the
    // closing stretch keeps the buttons at the left.
    auto* second = new QWidget;
    auto* secondLayout = new QHBoxLayout(second);
    secondLayout->setContentsMargins(0, 0, 0, 0);
    secondLayout->setSpacing(8);
    secondLayout->addWidget(new MetallicSecondaryButton(QStringLiteral("Choose…"), {}));
    secondLayout->addWidget(new MetallicPrimaryButton(QStringLiteral("Save"), {}));
    secondLayout->addStretch(1);
    auto* section2 = new MetallicSectionCard(QStringLiteral("Downloads"), QStringLiteral("folder"), second);
    section2->setFixedWidth(420);
    canvas->cell(sections, section2, QStringLiteral("with buttons"));
    sections->addStretch(1);
    canvas->column()->addStretch(1);
    return canvas;
}

QWidget* buttonScene()
{
    auto* canvas = new Canvas;
    // Both styles go through the same body, so their rows show the same states in the same order
    // and can be compared cell by cell.
    for (const MetallicButtonStyle style : {MetallicButtonStyle::Primary, MetallicButtonStyle::Secondary}) {
        const bool primary = style == MetallicButtonStyle::Primary;
        auto* row = canvas->addRow(primary ? QStringLiteral("Primary button") : QStringLiteral("Secondary button"));
        const QString title = primary ? QStringLiteral("Add") : QStringLiteral("Open Folder");
        // Capturing by reference is fine here because make is called only within this pass of the
        // loop, while style and title are alive. The paint lambda further down runs later and
        // therefore copies what it needs.
        const auto make = [&] { return new MetallicTextButton(style, title, {}); };
        canvas->cell(row, make(), QStringLiteral("idle"));
        // No event is sent to this button, so it is built exactly like the idle one. The caption
        // records that the pointer being over it is not meant to change its look.
        canvas->cell(row, make(), QStringLiteral("hover (no change)"));
        QWidget* pressed = canvas->cell(row, make(), QStringLiteral("pressed"));
        // cell() returned the surrounding box, so the button has to be found inside it. Pressing
        // the box itself would leave the button as it was.
        holdDown(pressed->findChild<MetallicTextButton*>());
        const QSizeF size = MetallicTextButton::sizeFor(style, title);
        // The button is painted 2 in from the top left on a surface 4 larger each way, leaving at
        // least 2 free on every side for anything drawn outside its rectangle. A size of 61.2 by
        // 28 gives a widget of 66 by 32.
        canvas->cell(row,
            new Painted(ceilSize(size) + QSize(4, 4),
                [style, title, size](QPainter& painter, const QRectF&) {
                    MetallicTextButton::paint(painter, QRectF(QPointF(2, 2), size), style, title, {0, true, true});
                }),
            QStringLiteral("keyboard focus"));
        auto* disabled = make();
        // Disabling the button before it has a parent works because Qt remembers an explicit
        // setEnabled(false). Moving the button into an enabled box does not switch it back on.
        disabled->setEnabled(false);
        canvas->cell(row, disabled, QStringLiteral("disabled"));
        row->addStretch(1);
    }

    auto* icons = canvas->addRow(QStringLiteral("Circle icon button"));
    canvas->cell(icons, new MetallicCircleIconButton(QStringLiteral("folder"), QStringLiteral("Folder"), false, {}),
        QStringLiteral("idle"));
    canvas->cell(icons,
        new MetallicCircleIconButton(QStringLiteral("sidebar.left"), QStringLiteral("Sidebar"), true, {}),
        QStringLiteral("highlighted"));
    QWidget* pressedIcon = canvas->cell(icons,
        new MetallicCircleIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), false, {}),
        QStringLiteral("pressed"));
    holdDown(pressedIcon->findChild<MetallicCircleIconButton*>());
    // Unlike the text button above, this one is painted to the full 34 by 34 with no space around
    // it, so anything drawn past that rectangle is cut off by the widget's edge.
    canvas->cell(icons,
        new Painted(QSize(34, 34),
            [](QPainter& painter, const QRectF& rect) {
                MetallicCircleIconButton::paint(painter, rect, QStringLiteral("trash"), false, {0, true, true});
            }),
        QStringLiteral("focus"));
    auto* disabledIcon = new MetallicCircleIconButton(QStringLiteral("trash"), QStringLiteral("Remove"), false, {});
    disabledIcon->setEnabled(false);
    canvas->cell(icons, disabledIcon, QStringLiteral("disabled"));
    // Each name serves as the symbol, the button's label and the caption, so a symbol that looks
    // wrong can be traced to its name straight from the picture.
    for (const QString& name : {QStringLiteral("pause.fill"), QStringLiteral("play.fill"), QStringLiteral("xmark"),
             QStringLiteral("doc.on.clipboard"), QStringLiteral("slider.horizontal.3")})
        canvas->cell(icons, new MetallicCircleIconButton(name, name, false, {}), name);
    icons->addStretch(1);

    auto* primaries = canvas->addRow(QStringLiteral("Primary icon button"));
    canvas->cell(primaries, new MetallicPrimaryIconButton(QStringLiteral("plus"), QStringLiteral("Add"), {}),
        QStringLiteral("idle"));
    QWidget* pressedPrimary = canvas->cell(primaries,
        new MetallicPrimaryIconButton(QStringLiteral("arrow.down"), QStringLiteral("Download"), {}),
        QStringLiteral("pressed"));
    holdDown(pressedPrimary->findChild<MetallicPrimaryIconButton*>());
    auto* disabledPrimary = new MetallicPrimaryIconButton(QStringLiteral("plus"), QStringLiteral("Add"), {});
    disabledPrimary->setEnabled(false);
    canvas->cell(primaries, disabledPrimary, QStringLiteral("disabled"));
    primaries->addStretch(1);
    canvas->column()->addStretch(1);
    return canvas;
}

// The cells pair the pill's options, including combinations that compete with each other, so that
// the picture shows which one wins.
QWidget* pillScene()
{
    auto* canvas = new Canvas;
    auto* glass = canvas->addRow(QStringLiteral("Glass pill"));
    canvas->cell(glass, new MetallicGlassGlarePill(QStringLiteral("Engine idle"), std::nullopt, true, false, false),
        QStringLiteral("neutral, dot"));
    canvas->cell(glass, new MetallicGlassGlarePill(QStringLiteral("3 active"), std::nullopt, true, true, false),
        QStringLiteral("green, dot"));
    canvas->cell(glass, new MetallicGlassGlarePill(QStringLiteral("VPN lost"), std::nullopt, true, false, true),
        QStringLiteral("warning, dot"));
    // Asks for the dot and a symbol at once; the caption records the expected outcome, the symbol
    // in place of the dot.
    canvas->cell(glass,
        new MetallicGlassGlarePill(QStringLiteral("wg0 locked"), QStringLiteral("lock.shield.fill"), true, true, false),
        QStringLiteral("green, symbol wins"));
    // Sets green and warning together, with the dot off, to show how the pill settles two tints
    // that contradict each other.
    canvas->cell(glass,
        new MetallicGlassGlarePill(
            QStringLiteral("Frozen"), QStringLiteral("exclamationmark.shield.fill"), false, true, true),
        QStringLiteral("warning + green"));
    canvas->cell(glass, new MetallicGlassGlarePill(QStringLiteral("Text only"), std::nullopt, false, false, false),
        QStringLiteral("no mark"));
    auto* cut = new MetallicGlassGlarePill(
        QStringLiteral("A long status that does not fit in its frame"), std::nullopt, true, false, false);
    // The fixed width is less than the text needs, which forces the pill to shorten it instead of
    // growing.
    cut->setFixedWidth(170);
    canvas->cell(glass, cut, QStringLiteral("cut to one line"));
    glass->addStretch(1);

    auto* tags = canvas->addRow(QStringLiteral("Tag pill"));
    canvas->cell(tags, new MetallicTagPill(QStringLiteral("1080p"), false), QStringLiteral("plain"));
    canvas->cell(tags, new MetallicTagPill(QStringLiteral("HEVC"), false), QStringLiteral("plain"));
    canvas->cell(tags, new MetallicTagPill(QStringLiteral("LIVE"), true), QStringLiteral("live"));
    canvas->cell(tags, new MetallicTagPill(QStringLiteral("S02E05"), true), QStringLiteral("live"));
    canvas->cell(tags, new MetallicTagPill(QStringLiteral("Café 🎬"), false), QStringLiteral("accent and emoji"));
    tags->addStretch(1);

    auto* chips = canvas->addRow(QStringLiteral("Filter chips"));
    // Marks the first chip as the selected one. It is read twice in the loop, for the chip and for
    // its caption, and is cleared only after both, so "All" is selected and the other five are
    // idle.
    bool first = true;
    for (const QString& title : {QStringLiteral("All"), QStringLiteral("Downloading"), QStringLiteral("Seeding"),
             QStringLiteral("Completed"), QStringLiteral("Paused"), QStringLiteral("Stream-Ready")}) {
        canvas->cell(chips, new MetallicFilterChip(title, first, {}),
            first ? QStringLiteral("selected") : QStringLiteral("idle"));
        first = false;
    }
    QWidget* pressedChip =
        canvas->cell(chips, new MetallicFilterChip(QStringLiteral("Paused"), false, {}), QStringLiteral("pressed"));
    holdDown(pressedChip->findChild<MetallicFilterChip*>());
    // The size must come from the same title that is painted below, or the text would not fit its
    // chip. The halfway value 0.5 is painted statically because a live chip would only pass
    // through it.
    const QSizeF chipSize = MetallicFilterChip::sizeFor(QStringLiteral("Seeding"));
    canvas->cell(chips,
        new Painted(ceilSize(chipSize),
            [](QPainter& painter, const QRectF& rect) {
                MetallicFilterChip::paint(painter, rect, QStringLiteral("Seeding"), 0.5, {});
            }),
        QStringLiteral("mid-change"));
    chips->addStretch(1);
    canvas->column()->addStretch(1);
    return canvas;
}

// Each header gets a full row to itself, and the row's title describes the case, so the cell's own
// caption is left empty.
QWidget* headerScene()
{
    auto* canvas = new Canvas;
    // Builds a new set of buttons on every call. A widget can have only one parent, so one shared
    // box would be moved from header to header and end up in the last.
    const auto actions = [] {
        auto* box = new QWidget;
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(
            new MetallicCircleIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), false, {}));
        layout->addWidget(
            new MetallicCircleIconButton(QStringLiteral("sidebar.left"), QStringLiteral("Sidebar"), true, {}));
        layout->addWidget(new MetallicPrimaryIconButton(QStringLiteral("plus"), QStringLiteral("Add"), {}));
        return box;
    };
    const auto header = [&](const QString& title, std::optional<QString> status, bool live, const QString& caption) {
        auto* row = canvas->addRow(caption);
        auto* widget = new MetallicPageHeader(
            title, std::move(status), live, QStringLiteral("12 transfers · 3 active · ratio 1.42"), actions());
        widget->setFixedWidth(900);
        canvas->cell(row, widget, QString());
        row->addStretch(1);
    };
    header(
        QStringLiteral("Transfers"), QStringLiteral("Engine live"), true, QStringLiteral("Page header, live status"));
    header(QStringLiteral("RSS Auto"), QStringLiteral("Sleeping"), false, QStringLiteral("Page header, idle status"));
    header(QStringLiteral("Settings"), std::nullopt, false, QStringLiteral("Page header, no status"));
    canvas->column()->addStretch(1);
    return canvas;
}

QWidget* progressScene()
{
    auto* canvas = new Canvas;
    // Local to this scene: one line of the table below, holding the three arguments of a track and
    // the caption that explains them.
    struct Case {
        double progress;
        bool finished;
        bool paused;
        QString caption;
    };
    // Besides ordinary values, the table covers input a caller might pass by mistake: below 0,
    // above 1 and not a number. It also covers finished and paused together. For 0.003 on a track
    // 300 wide the exact length is 0.9, which is why the caption speaks of a minimum of 4.
    const QList<Case> cases = {
        {0, false, false, QStringLiteral("0")},
        {0.003, false, false, QStringLiteral("0.3% (4 pt minimum)")},
        {0.5, false, false, QStringLiteral("50%")},
        {1, false, false, QStringLiteral("100% running")},
        {1, true, false, QStringLiteral("finished")},
        {0.62, false, true, QStringLiteral("paused 62%")},
        {1, true, true, QStringLiteral("paused + finished")},
        {-0.5, false, false, QStringLiteral("-0.5")},
        {std::numeric_limits<double>::quiet_NaN(), false, false, QStringLiteral("not a number")},
        {1.7, false, false, QStringLiteral("1.7")},
    };
    QHBoxLayout* row = nullptr;
    int index = 0;
    for (const Case& c : cases) {
        // Starts a row at entries 0 and 5. The increment happens inside the test, so index is
        // already 1 when the title is chosen, and only the first row gets one. The first pass
        // always enters here, so row is set before it is used.
        if (index++ % 5 == 0)
            row = canvas->addRow(index == 1 ? QStringLiteral("Progress track") : QString());
        auto* track = new MetallicProgressTrack(c.progress, c.finished, c.paused);
        track->setFixedWidth(300);
        canvas->cell(row, track, c.caption);
        // index now counts the tracks placed, so a row is closed after the fifth and the tenth.
        // The table holds ten entries; with a number that is not a multiple of five, the last row
        // would end without its stretch.
        if (index % 5 == 0)
            row->addStretch(1);
    }

    // Wraps a sparkline in a card. The list is taken by value and moved on, so callers can pass a
    // temporary or keep their own copy.
    const auto sparkline = [](QList<SpeedSample> samples) {
        auto* card = new MetallicCard(12, false);
        auto* layout = new QVBoxLayout(card);
        layout->setContentsMargins(10, 10, 10, 10);
        auto* view = new SpeedSparklineView(std::move(samples), 44, card);
        view->setFixedWidth(260);
        layout->addWidget(view);
        return card;
    };
    auto* lines = canvas->addRow(QStringLiteral("Speed sparkline"));
    // The next four cells are the thin cases: no samples, a single one that has no second point to
    // join, 48 zeros whose peak is 0, and two samples with a very small peak. Each is a place
    // where scaling by the peak or by the number of samples could go wrong.
    canvas->cell(lines, sparkline({}), QStringLiteral("no data"));
    canvas->cell(lines, sparkline({{500000, 20000}}), QStringLiteral("one sample"));
    canvas->cell(lines, sparkline(QList<SpeedSample>(48, SpeedSample{0, 0})), QStringLiteral("flat zero"));
    canvas->cell(lines, sparkline({{0, 0}, {512, 256}}), QStringLiteral("two samples, peak 512"));
    lines->addStretch(1);
    auto* more = canvas->addRow(QString());
    QList<SpeedSample> spike(48, SpeedSample{120000, 30000});
    // One sample at 2400000 among others at 120000 is 20 times higher, which presses the rest of
    // the line down near the bottom.
    spike[30] = {2400000, 60000};
    canvas->cell(more, sparkline(spike), QStringLiteral("a spike"));
    QList<SpeedSample> busy;
    // Sums of sines give an uneven line that is the same on every run, unlike random data. The
    // first value stays between 100000 and 1700000 and the second between 130000 and 370000, so
    // neither goes negative. The casts are required because braces do not allow a double to narrow
    // to an integer.
    for (int i = 0; i < 120; ++i)
        busy.append({qint64(900000 + 600000 * std::sin(i / 7.0) + 200000 * std::sin(i * 1.3)),
            qint64(250000 + 120000 * std::cos(i / 5.0))});
    canvas->cell(more, sparkline(busy), QStringLiteral("120 samples"));
    QList<SpeedSample> uploadPeak(24, SpeedSample{200000, 50000});
    // The second value of this sample, 800000, is four times the first, so a scale taken from the
    // first values alone would let the second line run off the top.
    uploadPeak[12] = {200000, 800000};
    canvas->cell(more, sparkline(uploadPeak), QStringLiteral("upload sets the peak"));
    more->addStretch(1);
    canvas->column()->addStretch(1);
    return canvas;
}

QWidget* switchSpinnerScene()
{
    auto* canvas = new Canvas;
    // This deduces an initializer list, so every entry must have exactly the same pair type; a
    // title that is not a QString would not compile. The array behind the list lives as long as
    // looks does, which covers the loop.
    const auto looks = {std::pair{QStringLiteral("Switch, settings look"), SwitchLook::settings()},
        std::pair{QStringLiteral("Switch, compact look"), SwitchLook::compact()},
        std::pair{QStringLiteral("Switch, RSS look (0.75)"), SwitchLook::rss(0.75)},
        std::pair{QStringLiteral("Switch, RSS look (0.6)"), SwitchLook::rss(0.6)}};
    for (const auto& [title, look] : looks) {
        auto* row = canvas->addRow(title);
        // A look that is centred gets no label, and the others get a sample one, so each switch is
        // shown the way its look lays it out.
        const QString label = look.centred ? QString() : QStringLiteral("Sleep engine when idle");
        // Runs through all four pairings of checked and enabled, so a disabled switch can be seen
        // to still tell on from off.
        for (const auto& [checked, enabled, caption] :
            {std::tuple{false, true, QStringLiteral("off")}, std::tuple{true, true, QStringLiteral("on")},
                std::tuple{false, false, QStringLiteral("off, disabled")},
                std::tuple{true, false, QStringLiteral("on, disabled")}}) {
            auto* control = new KitSwitch(label, look);
            control->setChecked(checked);
            control->setEnabled(enabled);
            canvas->cell(row, control, caption);
        }
        row->addStretch(1);
    }
    auto* spinners = canvas->addRow(QStringLiteral("Spinner"));
    canvas->cell(spinners, new KitSpinner(SpinnerLook::settings()), QStringLiteral("settings look"));
    canvas->cell(spinners, new KitSpinner(SpinnerLook::rss(16, 14)), QStringLiteral("RSS look, 16 / 14"));
    canvas->cell(spinners, new KitSpinner(SpinnerLook::rss(24, 12)), QStringLiteral("RSS look, 24 / 12"));
    spinners->addStretch(1);
    canvas->column()->addStretch(1);
    return canvas;
}

QWidget* glyphButtonScene()
{
    auto* canvas = new Canvas;
    // pressed and disabled return the widget they were given, so they can wrap a constructor call
    // right inside cell(). They return a plain QWidget pointer, so anything specific to the
    // control must be set before wrapping it.
    const auto pressed = [](QWidget* widget) {
        holdDown(widget);
        return widget;
    };
    const auto disabled = [](QWidget* widget) {
        widget->setEnabled(false);
        return widget;
    };

    auto* symbols = canvas->addRow(QStringLiteral("Symbol button"));
    const auto symbol = [] {
        return new KitSymbolButton(QStringLiteral("xmark.circle.fill"), 13, FontWeight::Regular,
            MetallicTheme::mutedText(), 2, QStringLiteral("Clear"), {});
    };
    canvas->cell(symbols, symbol(), QStringLiteral("idle"));
    canvas->cell(symbols, pressed(symbol()), QStringLiteral("pressed"));
    canvas->cell(symbols, disabled(symbol()), QStringLiteral("disabled"));
    // Kept in a typed variable because setPressedOpacity belongs to the button's own class and
    // cannot be reached through what pressed() returns.
    auto* faint = symbol();
    faint->setPressedOpacity(0.6);
    canvas->cell(symbols, pressed(faint), QStringLiteral("pressed, 0.6"));
    // The lambda is called on the spot, so painted is the button itself and not a factory. The
    // pressed version below is built separately because one widget cannot sit in two cells.
    auto* painted = [] {
        return new KitPaintedButton(QSize(28, 28),
            [](QPainter& painter, const QRectF& rect, const KitPaintedButtonState&) {
                fillContinuousRect(painter, rect, 8, MetallicTheme::subtlePillFill());
                KitIcons::paintSymbol(painter, rect, QStringLiteral("sidebar.left"), 12, FontWeight::Semibold,
                    MetallicTheme::primaryText());
            },
            {});
    }();
    canvas->cell(symbols, painted, QStringLiteral("painted button"));
    auto* paintedDown = new KitPaintedButton(QSize(28, 28),
        [](QPainter& painter, const QRectF& rect, const KitPaintedButtonState&) {
            // This painter ignores the state it is handed and draws exactly what the idle button
            // draws. Any difference between the two cells therefore comes from the button class.
            fillContinuousRect(painter, rect, 8, MetallicTheme::subtlePillFill());
            KitIcons::paintSymbol(
                painter, rect, QStringLiteral("sidebar.left"), 12, FontWeight::Semibold, MetallicTheme::primaryText());
        },
        {});
    canvas->cell(symbols, pressed(paintedDown), QStringLiteral("painted, pressed"));
    symbols->addStretch(1);

    auto* circles = canvas->addRow(QStringLiteral("Circle button"));
    canvas->cell(circles, new KitCircleButton(CircleButtonLook::quiet(QStringLiteral("sparkles"), 12), QString(), {}),
        QStringLiteral("quiet"));
    canvas->cell(circles,
        pressed(new KitCircleButton(CircleButtonLook::quiet(QStringLiteral("sparkles"), 12), QString(), {})),
        QStringLiteral("quiet, pressed"));
    canvas->cell(circles, new KitCircleButton(CircleButtonLook::quietPlay(), QString(), {}), QStringLiteral("play"));
    canvas->cell(
        circles, new KitCircleButton(CircleButtonLook::mintPlay(), QString(), {}), QStringLiteral("mint play"));
    canvas->cell(circles, new KitCircleButton(CircleButtonLook::search(QStringLiteral("globe")), QString(), {}),
        QStringLiteral("search"));
    auto* active = new KitCircleButton(CircleButtonLook::search(QStringLiteral("globe")), QString(), {});
    // The active look is set by a call and not by a press, so this cell shows the lasting state
    // and not a button being held.
    active->setActive(true);
    canvas->cell(circles, active, QStringLiteral("search, active"));
    circles->addStretch(1);

    auto* capsules = canvas->addRow(QStringLiteral("Capsule menu button, plain text button"));
    canvas->cell(capsules,
        new KitCapsuleMenuButton(QStringLiteral("arrow.up.arrow.down"), 10.5, QStringLiteral("Date Added"), 11),
        QStringLiteral("symbol and text"));
    canvas->cell(capsules, new KitCapsuleMenuButton(QStringLiteral("ellipsis.circle"), 13.5, QString(), 10),
        QStringLiteral("symbol"));
    canvas->cell(capsules, pressed(new KitCapsuleMenuButton(QStringLiteral("ellipsis.circle"), 13.5, QString(), 10)),
        QStringLiteral("pressed"));
    const auto plain = [] {
        return new KitPlainTextButton(
            QStringLiteral("Copy Magnet"), 11, FontWeight::Semibold, MetallicTheme::primaryText());
    };
    canvas->cell(capsules, plain(), QStringLiteral("plain text"));
    canvas->cell(capsules, pressed(plain()), QStringLiteral("plain text, pressed"));
    capsules->addStretch(1);

    auto* pills = canvas->addRow(QStringLiteral("Pill toggle, tag and glass pill buttons"));
    // Returns the typed pill with its state already set, so it can go straight into a cell or
    // through pressed() first, which gives the picture of an on pill that is also held.
    const auto toggle = [](bool on) {
        auto* pill = new KitPillToggle(QStringLiteral("HEVC"), {});
        pill->setOn(on);
        return pill;
    };
    canvas->cell(pills, toggle(false), QStringLiteral("off"));
    canvas->cell(pills, toggle(true), QStringLiteral("on"));
    canvas->cell(pills, pressed(toggle(true)), QStringLiteral("on, pressed"));
    canvas->cell(pills, new MetallicTagPillButton(QStringLiteral("▶ Watch"), true), QStringLiteral("tag, live"));
    canvas->cell(pills, new MetallicTagPillButton(QStringLiteral("▶ Watch"), false), QStringLiteral("tag, plain"));
    canvas->cell(
        pills, pressed(new MetallicTagPillButton(QStringLiteral("▶ Watch"), true)), QStringLiteral("tag, pressed"));
    // Covers neither flag and each flag alone. The case with both set is shown for the plain glass
    // pill in pillScene.
    for (const auto& [green, warning, caption] :
        {std::tuple{false, false, QStringLiteral("glass")}, std::tuple{true, false, QStringLiteral("glass, green")},
            std::tuple{false, true, QStringLiteral("glass, warning")}}) {
        auto* glass = new MetallicGlassPillButton(QStringLiteral("VPN Tunnel Lock"));
        glass->setLook(QStringLiteral("VPN"), QStringLiteral("lock.shield"), green, warning);
        canvas->cell(pills, glass, caption);
    }
    pills->addStretch(1);

    auto* texts = canvas->addRow(QStringLiteral("Text button with a symbol"));
    for (const MetallicButtonStyle style : {MetallicButtonStyle::Primary, MetallicButtonStyle::Secondary}) {
        const bool primary = style == MetallicButtonStyle::Primary;
        // style is copied, and each call makes a new button, so the plain, pressed and disabled
        // cells do not share one.
        const auto make = [style] {
            return new MetallicSymbolTextButton(style, QStringLiteral("play.fill"), QStringLiteral("Watch"), {});
        };
        canvas->cell(texts, make(), primary ? QStringLiteral("primary") : QStringLiteral("secondary"));
        canvas->cell(texts, pressed(make()), primary ? QStringLiteral("primary, pressed") : QStringLiteral("pressed"));
        canvas->cell(
            texts, disabled(make()), primary ? QStringLiteral("primary, disabled") : QStringLiteral("disabled"));
    }
    texts->addStretch(1);
    canvas->column()->addStretch(1);
    return canvas;
}

QWidget* fieldScene()
{
    auto* canvas = new Canvas;
    auto* fields = canvas->addRow(QStringLiteral("Text field"));
    // All fields have the same placeholder, font and width, so the cells differ only in look and
    // text. An empty text is what brings up the placeholder.
    const auto field = [](const TextFieldLook& look, const QString& text) {
        auto* edit = new KitTextField(
            QStringLiteral("Downloads folder"), kitFont(12.5, FontWeight::Regular, FontDesign::Monospaced), look);
        edit->setTextQuietly(text);
        edit->setFixedWidth(200);
        return edit;
    };
    canvas->cell(fields, field(TextFieldLook::recessed(), QString()), QStringLiteral("recessed, placeholder"));
    canvas->cell(fields, field(TextFieldLook::recessed(), QStringLiteral("~/Downloads")), QStringLiteral("recessed"));
    canvas->cell(fields, field(TextFieldLook::framed(10, 7, 0.8), QString()), QStringLiteral("framed, placeholder"));
    canvas->cell(fields, field(TextFieldLook::framed(7, 7, 0), QStringLiteral("1080p")), QStringLiteral("hairline"));
    fields->addStretch(1);

    auto* steppers = canvas->addRow(QStringLiteral("Stepper and pop-up picker"));
    const auto stepper = [](double value) {
        // The stepper gets its range from these functions. Values move by 0.5 and are clamped to
        // 0.5 and 10, so 9.8 would go to 10 and not 10.3. The can- checks use the same limits and
        // must change along with them, or a button would stay enabled where a step no longer
        // changes anything.
        KitStepper::Rules rules;
        rules.increment = [](double v) { return std::min(v + 0.5, 10.0); };
        rules.decrement = [](double v) { return std::max(v - 0.5, 0.5); };
        rules.canIncrement = [](double v) { return v < 10.0; };
        rules.canDecrement = [](double v) { return v > 0.5; };
        rules.label = [](double v) { return QStringLiteral("%1x").arg(v, 0, 'f', 1); };
        // Must be the longest text that label can produce within the range. At the top, 10.0 gives
        // five characters where smaller values such as 2.0 give four; raising the limit to 100
        // would need a longer string here.
        rules.widestLabel = QStringLiteral("10.0x");
        auto* control = new KitStepper(std::move(rules), {});
        control->setValue(value);
        return control;
    };
    canvas->cell(steppers, stepper(2.0), QStringLiteral("idle"));
    canvas->cell(steppers, stepper(10.0), QStringLiteral("at the top"));
    canvas->cell(steppers, stepper(0.5), QStringLiteral("at the bottom"));
    auto* held = stepper(2.0);
    // holdDown cannot be used here because it presses the middle of the whole control, while this
    // cell needs the press to land on the up half. The position is read from upRect() at the
    // moment of sending, so it matches the geometry the control has when it receives the event.
    QMouseEvent press(QEvent::MouseButtonPress, held->upRect().center(), held->mapToGlobal(held->upRect().center()),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(held, &press);
    canvas->cell(steppers, held, QStringLiteral("up held"));
    auto* off = stepper(2.0);
    off->setEnabled(false);
    canvas->cell(steppers, off, QStringLiteral("disabled"));
    const auto picker = [] {
        auto* control = new PopUpPicker({});
        control->setEntries({QStringLiteral("Any interface"), QStringLiteral("wg0")}, 1);
        control->setFixedWidth(180);
        return control;
    };
    canvas->cell(steppers, picker(), QStringLiteral("picker"));
    auto* pickerOff = picker();
    pickerOff->setEnabled(false);
    canvas->cell(steppers, pickerOff, QStringLiteral("picker, disabled"));
    steppers->addStretch(1);

    auto* boxes = canvas->addRow(QStringLiteral("Rounded box, scroll area"));
    // The boxes hold no content, so the fixed size is what makes them visible and equal, leaving
    // only the look to compare.
    const auto box = [](const RoundedBoxLook& look) {
        auto* widget = new KitRoundedBox(look);
        widget->setFixedSize(120, 56);
        return widget;
    };
    canvas->cell(boxes, box(RoundedBoxLook::filled(12, MetallicTheme::recessedFill())), QStringLiteral("filled"));
    canvas->cell(boxes, box(RoundedBoxLook::rimmed(11, MetallicTheme::recessedFill())), QStringLiteral("rimmed"));
    canvas->cell(boxes,
        box(RoundedBoxLook::lined(
            10, MetallicTheme::recessedFill(), withOpacity(MetallicTheme::accentMint(), 0.28), 0.8)),
        QStringLiteral("lined"));
    canvas->cell(boxes, box(RoundedBoxLook::chromeLined(11, withOpacity(Qt::white, 0.045), 0.8)),
        QStringLiteral("chrome lined"));
    auto* scroll = new KitScrollArea;
    auto* content = transparentContainer(nullptr);
    auto* lines = new QVBoxLayout(content);
    // Eight lines of size 12 with spacing between them need more than the 96 of height set below,
    // so the content is certain to overflow and there is something to scroll.
    for (int i = 1; i <= 8; ++i)
        lines->addWidget(new KitLabel(QStringLiteral("Line %1 of the scrolled content").arg(i),
            kitFont(12, FontWeight::Regular, FontDesign::Default), MetallicTheme::secondaryText(), content));
    scroll->setContent(content);
    scroll->setFixedSize(240, 96);
    canvas->cell(boxes, scroll, QStringLiteral("scroll area"));
    boxes->addStretch(1);

    auto* figures = canvas->addRow(QStringLiteral("Figure tile, divider, text"));
    // The three tiles step through the options one at a time: no rim, then a rim, then the same
    // rim with a highlight, so each cell shows the effect of a single flag against its neighbour.
    const auto tile = [](qreal radius, qreal fill, bool rimmed, bool highlighted) {
        auto* widget = new KitFigureTile(radius, fill, rimmed);
        widget->setContent(QStringLiteral("TUNNEL"), QStringLiteral("wg0"), highlighted);
        widget->setFixedWidth(140);
        return widget;
    };
    canvas->cell(figures, tile(11, 0.045, false, false), QStringLiteral("plain"));
    canvas->cell(figures, tile(10, 0.05, true, false), QStringLiteral("rimmed"));
    canvas->cell(figures, tile(10, 0.05, true, true), QStringLiteral("highlighted"));
    auto* divider = new KitDivider;
    divider->setFixedWidth(160);
    // Passing just a vertical flag replaces the default left alignment and sets no horizontal one,
    // so the divider may fill its cell up to its fixed width of 160.
    canvas->cell(figures, divider, QStringLiteral("divider"), Qt::AlignVCenter);
    auto* text = new KitText(QStringLiteral("A long name cut with an ellipsis at the end"), 12, FontWeight::Medium,
        FontDesign::Default, MetallicTheme::primaryText());
    // The width is smaller than the text needs, so the end has to be cut for the ellipsis to show.
    text->setFixedWidth(180);
    canvas->cell(figures, text, QStringLiteral("text, elided"));
    figures->addStretch(1);
    canvas->column()->addStretch(1);
    return canvas;
}

// The modal layer over a row of cards, keeping the whole scene covered as it is sized.
class ModalCanvas : public Canvas {
public:
    // The cards go in first and the overlay is created last, because a child made later is stacked
    // above its earlier siblings. It is not added to the column layout, which would give it a slot
    // below the row and not the whole area.
    ModalCanvas()
    {
        auto* row = addRow(QStringLiteral("Beneath the modal layer"));
        for (int i = 0; i < 3; ++i) {
            // Only the middle card is highlighted, so the dimming can be judged over both kinds of
            // card.
            auto* card = new MetallicCard(14, i == 1);
            card->setFixedSize(220, 120);
            cell(row, card, QStringLiteral("card %1").arg(i + 1));
        }
        row->addStretch(1);
        column()->addStretch(1);
        auto* content = new MetallicCard(16, true);
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(20, 18, 20, 18);
        // These labels are made without a parent and get one from the layout, which belongs to the
        // content card.
        layout->addWidget(new KitLabel(QStringLiteral("Modal card"),
            kitFont(15, FontWeight::Semibold, FontDesign::Rounded), MetallicTheme::primaryText()));
        layout->addWidget(new KitLabel(QStringLiteral("Centred on a dimming scrim, 28 from every edge at most"),
            kitFont(12, FontWeight::Regular, FontDesign::Default), MetallicTheme::secondaryText()));
        content->setFixedSize(420, 120);
        m_overlay = new ModalOverlay(content, {}, this);
        m_overlay->present();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        Canvas::resizeEvent(event);
        // No layout manages the overlay, so it is resized by hand here. The new size is already in
        // rect() when this event arrives. The pointer is used without a check, which relies on the
        // constructor having set it before any resize is delivered.
        m_overlay->setGeometry(rect());
    }

private:
    // Made in the constructor with this canvas passed as its parent, so it is not deleted here.
    ModalOverlay* m_overlay;
};

QWidget* modalScene()
{
    return new ModalCanvas;
}

QWidget* entryScene()
{
    auto* canvas = new Canvas;
    auto* search = canvas->addRow(QStringLiteral("Search field"));
    auto* empty = new MetallicSearchField(QStringLiteral("Search transfers"), {QString(), {}}, {});
    empty->setFixedWidth(300);
    canvas->cell(search, empty, QStringLiteral("empty"));
    auto* typed = new MetallicSearchField(QStringLiteral("Search transfers"), {QStringLiteral("ubuntu 24.04"), {}}, {});
    typed->setFixedWidth(300);
    canvas->cell(search, typed, QStringLiteral("with text: clear glyph"));
    search->addStretch(1);

    // Each bar is nearly as wide as the scene, so it takes a row of its own, and the caption
    // becomes the row's title. A null error and an error text both come through the same optional.
    const auto bar = [&](const QString& url, std::optional<QString> error, const QString& caption) {
        auto* row = canvas->addRow(caption);
        auto* widget = new InlineAddTorrentBar(
            {url, {}}, {QStringLiteral("/home/ada/Downloads"), {}}, std::move(error), {}, {}, {});
        widget->setFixedWidth(760);
        canvas->cell(row, widget, QString());
        row->addStretch(1);
    };
    bar(QString(), std::nullopt, QStringLiteral("Add bar, empty (Add disabled)"));
    bar(QStringLiteral("magnet:?xt=urn:btih:c9e15763f722f23e98a29decdfae341b98d53056&dn=Cosmos"), std::nullopt,
        QStringLiteral("Add bar, with a link"));
    bar(QStringLiteral("magnet:?dn=broken"), QStringLiteral("Invalid magnet link: missing valid urn:btih hash."),
        QStringLiteral("Add bar, with an error"));
    // Three spaces are text as far as the clear button is concerned but hold no link to add, so
    // the two controls are expected to disagree here.
    bar(QStringLiteral("   "), std::nullopt, QStringLiteral("Add bar, blanks only (clear shown, Add disabled)"));
    canvas->column()->addStretch(1);
    return canvas;
}

QWidget* badgeScene()
{
    auto* canvas = new Canvas;
    auto* row = canvas->addRow(QStringLiteral("Brand badge"));
    // The second argument follows the size, giving 7.84, 12.32 and 20.16 for the three badges, so
    // their proportions stay the same and only the scale changes.
    for (const qreal size : {28.0, 44.0, 72.0}) {
        canvas->cell(row, new FernwakeBrandBadge(size, size * 0.28, {}), QStringLiteral("%1 at rest").arg(size),
            Qt::AlignHCenter);
        auto* hovered = new FernwakeBrandBadge(size, size * 0.28, {});
        // Sets the state directly because no pointer is over the badge when the scene is drawn.
        hovered->setHovered(true);
        canvas->cell(row, hovered, QStringLiteral("hovered"), Qt::AlignHCenter);
        // This is the badge that gets tapped, so it is given a callable that does nothing, while
        // the others are left with {}.
        auto* squashed = new FernwakeBrandBadge(size, size * 0.28, [] {});
        squashed->tap();
        canvas->cell(row, squashed, QStringLiteral("squashed"), Qt::AlignHCenter);
    }
    row->addStretch(1);

    auto* shapes = canvas->addRow(QStringLiteral("Shapes"));
    // Draws the outline of the full rectangle behind the shape, so the picture shows how the path
    // sits within its bounds. The 112 by 56 cells, twice as wide as high, show what each path does
    // when its bounds are not square.
    const auto shape = [](QSize size, bool droplet) {
        return new Painted(size, [droplet](QPainter& painter, const QRectF& rect) {
            painter.setRenderHint(QPainter::Antialiasing);
            strokeRimInside(painter, rect, 6, MetallicTheme::subtleBorder(), 1);
            const QPainterPath path = droplet ? FernwakeDropletShape::path(rect) : OmbrixPlayMiniShape::path(rect);
            // Both branches are wrapped in QBrush so that the conditional has a single type. The
            // gradient is fitted to the whole rectangle and not to the path's own bounds.
            painter.fillPath(path,
                droplet ? QBrush(MetallicTheme::liquidSilverGradient().brush(rect))
                        : QBrush(MetallicTheme::accentMint()));
        });
    };
    canvas->cell(shapes, shape(QSize(64, 64), true), QStringLiteral("droplet"));
    canvas->cell(shapes, shape(QSize(112, 56), true), QStringLiteral("droplet, stretched"));
    canvas->cell(shapes, shape(QSize(64, 64), false), QStringLiteral("play mark"));
    canvas->cell(shapes, shape(QSize(16, 16), false), QStringLiteral("play mark 16"));
    canvas->cell(shapes, shape(QSize(112, 56), false), QStringLiteral("play mark, stretched"));
    shapes->addStretch(1);
    canvas->column()->addStretch(1);
    return canvas;
}

QWidget* symbolScene()
{
    auto* canvas = new Canvas;
    auto* heading = new KitLabel(QStringLiteral("SYMBOLS: REGULAR, BOLD (SEMIBOLD), AS TABLED"),
        kitFont(10.5, FontWeight::Bold, FontDesign::Monospaced), MetallicTheme::secondaryText(), canvas);
    canvas->column()->addWidget(heading);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(8);
    // The scene draws whatever the table holds, so a new symbol appears here without any change.
    // More rows need more height, though, and the scene's height is a fixed number in
    // registerGalleryScenes.
    const QList<SymbolMapping>& table = KitIcons::symbolTable();
    const int columns = 4;
    for (int i = 0; i < table.size(); ++i) {
        // Copied so that the lambda owns its string and does not depend on the table when it
        // paints later.
        const QString name = table[i].systemName;
        auto* cell = new Painted(QSize(250, 24), [name](QPainter& painter, const QRectF& rect) {
            // Each cell has three fixed columns: the regular weight from 0 to 20, the semibold
            // from 24 to 44, and the name from 54 to the right edge, which leaves it 196 of the
            // 250.
            KitIcons::paintSymbol(painter, QRectF(rect.left(), rect.top(), 20, 24), name, 14, FontWeight::Regular,
                MetallicTheme::primaryText());
            KitIcons::paintSymbol(painter, QRectF(rect.left() + 24, rect.top(), 20, 24), name, 14, FontWeight::Semibold,
                MetallicTheme::accentMint());
            paintTextLine(painter, QRectF(rect.left() + 54, rect.top(), rect.width() - 54, rect.height()), name,
                kitFont(11, FontWeight::Regular, FontDesign::Monospaced), MetallicTheme::secondaryText(), true);
        });
        // Fills the grid row by row in the table's order. With four columns, entry 5 lands in row
        // 1, column 1, counting from zero.
        grid->addWidget(cell, i / columns, i % columns);
    }
    canvas->column()->addLayout(grid);
    canvas->column()->addStretch(1);
    return canvas;
}

QWidget* typeScene()
{
    auto* canvas = new Canvas;
    auto* row = canvas->addRow(QStringLiteral("Type"));
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Each text names its own family, weight and size, so these must be edited along with the
    // numbers beside them. The last sample has characters that a text font seldom carries, which
    // shows what is drawn in their place.
    const QList<std::tuple<qreal, FontWeight, FontDesign, QString>> samples = {
        {27, FontWeight::Bold, FontDesign::Rounded, QStringLiteral("Rounded bold 27 — Quicksand")},
        {12.5, FontWeight::Semibold, FontDesign::Rounded, QStringLiteral("Rounded semibold 12.5")},
        {13, FontWeight::Regular, FontDesign::Default,
            QStringLiteral("System 13 — Inter: The quick brown fox 0123456789")},
        {12.5, FontWeight::Medium, FontDesign::Default, QStringLiteral("System medium 12.5")},
        {13.5, FontWeight::Regular, FontDesign::Monospaced,
            QStringLiteral("Monospaced 13.5 — JetBrains Mono magnet:?xt=urn:btih:")},
        {10.5, FontWeight::Semibold, FontDesign::Monospaced, QStringLiteral("MONOSPACED SEMIBOLD 10.5")},
        {13, FontWeight::Regular, FontDesign::Default, QStringLiteral("Emoji: 🎬 📦 ✅ 🌿")},
    };
    for (const auto& [size, weight, design, text] : samples)
        layout->addWidget(new KitLabel(text, kitFont(size, weight, design), MetallicTheme::primaryText(), column));
    // All the lines go into one cell, so they read as a column. The caption is empty because each
    // line already describes itself.
    canvas->cell(row, column, QString());
    row->addStretch(1);
    canvas->column()->addStretch(1);
    return canvas;
}

} // namespace

// The scene functions have internal linkage, so this is the only way to reach them from outside,
// and KitScenes does not know them until it has run. A new scene needs an entry here as well as
// its function.
void registerGalleryScenes()
{
    KitScenes::add({QStringLiteral("kit-palette"), QSize(1240, 330), paletteScene});
    KitScenes::add({QStringLiteral("kit-type"), QSize(900, 330), typeScene});
    KitScenes::add({QStringLiteral("kit-cards"), QSize(1240, 420), cardScene});
    KitScenes::add({QStringLiteral("kit-buttons"), QSize(1000, 470), buttonScene});
    KitScenes::add({QStringLiteral("kit-pills-chips"), QSize(1240, 330), pillScene});
    KitScenes::add({QStringLiteral("kit-headers"), QSize(960, 380), headerScene});
    // The width has to hold the widest row: five tracks of 300, four gaps of 18 and side margins
    // of 24 come to 1620, which fits in 1660. A sixth track in a row would not fit.
    KitScenes::add({QStringLiteral("kit-progress-sparkline"), QSize(1660, 440), progressScene});
    KitScenes::add({QStringLiteral("kit-switches-spinners"), QSize(900, 500), switchSpinnerScene});
    KitScenes::add({QStringLiteral("kit-modal-overlay"), QSize(900, 360), modalScene});
    KitScenes::add({QStringLiteral("kit-search-addbar"), QSize(880, 560), entryScene});
    KitScenes::add({QStringLiteral("kit-badge-shapes"), QSize(900, 330), badgeScene});
    // Four cells of 250, three gaps of 18 and the two side margins of 24 add up to 1102, so
    // changing the cell width or the number of columns in symbolScene means changing this size
    // too.
    KitScenes::add({QStringLiteral("kit-symbols"), QSize(1120, 480), symbolScene});
    KitScenes::add({QStringLiteral("kit-glyph-buttons"), QSize(1240, 560), glyphButtonScene});
    KitScenes::add({QStringLiteral("kit-fields-steppers"), QSize(1240, 520), fieldScene});
}

} // namespace fernwake::gallery
