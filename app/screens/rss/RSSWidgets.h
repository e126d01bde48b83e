#pragma once

// Layout shorthands the RSS screen is built with.

#include "kit/KitFonts.h"

#include <QColor>
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace fernwake {

class KitLabel;

KitLabel* rssLabel(const QString& text, qreal size, FontWeight weight, FontDesign design, const QColor& color,
    QWidget* parent = nullptr);
// A layout on `owner` with no margins.
QHBoxLayout* rssRow(QWidget* owner, int spacing);
QVBoxLayout* rssColumn(QWidget* owner, int spacing);
// Deletes every item of a layout, widgets included.
void rssClearLayout(QBoxLayout* layout);
// A horizontal scroll area without indicators around `content`, as tall as the content.
QScrollArea* rssSideScroller(QWidget* content, QWidget* parent = nullptr);

} // namespace fernwake
