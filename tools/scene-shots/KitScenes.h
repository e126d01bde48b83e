#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>

class QWidget;

namespace fernwake {

// A scene for the screenshots: a named widget tree in seeded state, built fresh for each rendering.
// The kit's gallery registers its own; each screen registers its scenes in a scene program of its own
// under tools/ (see tools/README.md), and scripts/screenshots renders every scene of every program.
struct KitScene {
    QString name; // file name stem: letters, digits, '-' and '_'
    QSize size; // logical size; an empty size takes the widget's size hint
    std::function<QWidget*()> build;
};

struct KitScenes {
    KitScenes() = delete;

    static void add(KitScene scene);
    static const QList<KitScene>& all();

    // Lays `widget` out at `size` (its size hint when empty) and grabs it at the screen's device pixel
    // ratio (QT_SCALE_FACTOR sets it for the offscreen platform).
    static QImage render(QWidget* widget, QSize size);
    // Renders every scene to `<directory>/<name>@<ratio>x.png` at the screen's ratio; returns false and
    // writes the reason to standard error when a scene fails to build, draws nothing or cannot be saved.
    static bool renderAll(const QString& directory);

    // The entry of a scene program: with "--screenshots DIR" it renders every scene and exits;
    // otherwise it opens a window showing the scenes. Loads the bundled fonts from `fontsDirectory`.
    static int runSceneProgram(
        int argc, char** argv, const QString& fontsDirectory, std::function<void()> registerScenes);
};

} // namespace fernwake
