/*
 * Reads the screenshot option from the command line and renders a caller's list of widgets to PNG
 * files. The caller asks for the request first, then passes its folder and shots to the writer,
 * which builds, grabs, saves and deletes one widget before building the next. Both steps need a
 * running application object.
 */
#include "SceneShots.h"

#include "kit/KitMotion.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QStringList>
#include <QWidget>

#include <cstdio>

namespace fernwake::sceneshots {

ShotRequest readShotRequest(const char* program)
{
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--screenshots"));
    if (at < 0)
        return {};
    if (at + 1 >= arguments.size()) {
        std::fprintf(stderr, "usage: %s [--screenshots DIR]\n", program);
        return {ShotRequest::Kind::usage, {}};
    }
    return {ShotRequest::Kind::shots, arguments.at(at + 1)};
}

QImage renderWidget(QWidget* widget, QSize size)
{
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->ensurePolished();
    if (!size.isEmpty()) {
        widget->resize(size);
    } else {
        widget->adjustSize();
    }
    widget->show();
    // Several passes, since handling one event can post others, such as a layout request after a
    // resize.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    return widget->grab().toImage();
}

bool writeShots(const char* program, const QString& directory, const QList<Shot>& shots)
{
    QDir().mkpath(directory);
    KitAnimations::setEnabled(false);
    const QString suffix = QStringLiteral("@%1x.png").arg(qGuiApp->devicePixelRatio());
    bool ok = true;
    for (const Shot& shot : shots) {
        QWidget* widget = shot.build();
        // QSize(1000, 0) has height 0, so the widget keeps the size its builder gave it. QSize()
        // is -1 by -1, so it passes through as empty and adjustSize picks the size.
        const QSize size = shot.size.height() == 0 ? widget->size() : shot.size;
        const QImage image = renderWidget(widget, size);
        const QString path = QDir(directory).filePath(shot.name + suffix);
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "%s: cannot render %s\n", program, qPrintable(path));
            ok = false;
        }
        delete widget;
    }
    return ok;
}

} // namespace fernwake::sceneshots
