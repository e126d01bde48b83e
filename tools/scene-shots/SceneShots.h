#pragma once

// The screenshot side of the scene programs that build their own seeded windows (the settings and
// shell scenes): reading --screenshots DIR and rendering each scene to DIR/<name>@<ratio>x.png.

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>

class QWidget;

namespace fernwake::sceneshots {

struct Shot {
    QString name;
    // Empty: the widget's own size after it is laid out; no height: the size the widget was built at.
    QSize size;
    // A new top-level widget, deleted once it is rendered.
    std::function<QWidget*()> build;
};

// What the command line asks: to look at the seeded window, to write the shots, or nothing it can do
// (the usage line is printed then).
struct ShotRequest {
    enum class Kind { browse, shots, usage };
    Kind kind = Kind::browse;
    QString directory;
};

ShotRequest readShotRequest(const char* program);

// Shows the widget off screen at `size` (its own size when empty), lets it lay out and paint, and grabs it.
QImage renderWidget(QWidget* widget, QSize size);

// Renders every shot into the folder with animations off; false when one could not be written (each is
// named on stderr).
bool writeShots(const char* program, const QString& directory, const QList<Shot>& shots);

} // namespace fernwake::sceneshots
