/*
 * Keeps the registered scenes in one process-wide list and turns them into PNG files or a
 * scrollable gallery window. A scene program enters through the run function, which creates the
 * application, loads the fonts, lets the caller register its scenes and then picks one of the two
 * modes. File output walks the list, building, grabbing and saving one widget at a time, and
 * reports a bad scene on standard error without stopping. The list must be filled before either
 * mode reads it.
 */
#include "scene-shots/KitScenes.h"

#include "kit/KitFonts.h"
#include "kit/KitMotion.h"
#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace fernwake {

namespace {

// A function-local static is created on first use, so scenes can be added at any time, even from
// static initializers in other source files.
QList<KitScene>& registry()
{
    static QList<KitScene> scenes;
    return scenes;
}

// True when every pixel of the image is the same: nothing was drawn.
bool isBlank(const QImage& image)
{
    // One fixed 32-bit format lets the rows below be read as QRgb; a null image stays null and
    // counts as blank.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull() || argb.width() == 0 || argb.height() == 0)
        return true;
    const QRgb first = argb.pixel(0, 0);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (row[x] != first)
                return false;
    }
    return true;
}

void fail(const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

void KitScenes::add(KitScene scene)
{
    registry().append(std::move(scene));
}

const QList<KitScene>& KitScenes::all()
{
    return registry();
}

QImage KitScenes::render(QWidget* widget, QSize size)
{
    // Lets show() deliver its polish, layout and show events without a window appearing.
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->ensurePolished();
    // The layout is activated before the size hint is read and again after the events, so the grab
    // sees the settled geometry.
    if (widget->layout())
        widget->layout()->activate();
    widget->resize(size.isEmpty() ? widget->sizeHint() : size);
    widget->show();
    QCoreApplication::processEvents();
    if (widget->layout())
        widget->layout()->activate();
    return widget->grab().toImage();
}

bool KitScenes::renderAll(const QString& directory)
{
    // Screenshots show final states, not the first frame of an animation.
    KitAnimations::setEnabled(false);
    if (!QDir().mkpath(directory)) {
        fail(QStringLiteral("cannot create %1").arg(directory));
        return false;
    }
    const qreal ratio = qApp->devicePixelRatio();
    // A ratio of 2 gives "@2x.png", 1.5 gives "@1.5x.png".
    const QString suffix = QStringLiteral("@%1x.png").arg(ratio);
    // Names go straight into the path, so a separator or a dot, as in "a/b" or "..", is refused,
    // and so is an empty name.
    static const QRegularExpression validName(QStringLiteral("^[A-Za-z0-9_-]+$"));
    bool ok = true;
    for (const KitScene& scene : all()) {
        if (!validName.match(scene.name).hasMatch()) {
            fail(QStringLiteral("scene name %1 is not a plain file name").arg(scene.name));
            ok = false;
            continue;
        }
        // An empty build function would throw when called, so it counts as building nothing. The
        // pointer deletes the widget on each way out of the iteration.
        std::unique_ptr<QWidget> widget(scene.build ? scene.build() : nullptr);
        if (!widget) {
            fail(QStringLiteral("scene %1 built nothing").arg(scene.name));
            ok = false;
            continue;
        }
        const QImage image = render(widget.get(), scene.size);
        if (isBlank(image)) {
            fail(QStringLiteral("scene %1 drew nothing").arg(scene.name));
            ok = false;
            continue;
        }
        const QString path = QDir(directory).filePath(scene.name + suffix);
        if (!image.save(path)) {
            fail(QStringLiteral("cannot write %1").arg(path));
            ok = false;
            continue;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return ok;
}

int KitScenes::runSceneProgram(
    int argc, char** argv, const QString& fontsDirectory, std::function<void()> registerScenes)
{
    QApplication app(argc, argv);
    KitFonts::loadBundledFonts(fontsDirectory);
    if (registerScenes)
        registerScenes();
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--screenshots"));
    if (at >= 0) {
        // With "--screenshots" as the last of two arguments, at is 1 and at + 1 equals the size,
        // so there is no folder to read.
        if (at + 1 >= arguments.size()) {
            fail(QStringLiteral("usage: %1 [--screenshots DIR]").arg(arguments.value(0)));
            return 2;
        }
        return renderAll(arguments[at + 1]) ? 0 : 1;
    }

    // Interactive: every scene one under the other on the canvas.
    QScrollArea window;
    window.setWindowTitle(QStringLiteral("Fernwake kit gallery"));
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(16);
    for (const KitScene& scene : all()) {
        auto* caption = new QLabel(scene.name, column);
        caption->setFont(kitFont(11, FontWeight::Semibold, FontDesign::Monospaced));
        QPalette palette = caption->palette();
        palette.setColor(QPalette::WindowText, MetallicTheme::mutedText());
        caption->setPalette(palette);
        layout->addWidget(caption);
        QWidget* widget = scene.build ? scene.build() : nullptr;
        if (!widget)
            continue;
        // The column takes ownership here and the scroll area takes the column in setWidget, so
        // the whole gallery goes with the window.
        widget->setParent(column);
        if (!scene.size.isEmpty())
            widget->setFixedSize(scene.size);
        layout->addWidget(widget, 0, Qt::AlignLeft);
    }
    layout->addStretch(1);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, MetallicTheme::canvasGradient().colors.first());
    window.setPalette(palette);
    column->setPalette(palette);
    column->setAutoFillBackground(true);
    window.setWidget(column);
    window.setWidgetResizable(true);
    window.resize(1100, 800);
    window.show();
    return app.exec();
}

} // namespace fernwake
