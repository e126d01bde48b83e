#pragma once

#include <QString>

class QWidget;

namespace fernwake {

// Keeps a wrapping label as tall as its text needs at the width it is given: box layouts hand a
// label nested in another box only its one-line height otherwise.
void keepWrappedHeight(QWidget* wrappingLabel);

// A plain widget to hold a layout, showing the window's background through.
QWidget* transparentContainer(QWidget* parent);

// A caption over a field, leading, 4 apart (the settings screen's labelled fields).
QWidget* captionedField(const QString& caption, QWidget* field, QWidget* parent = nullptr);

} // namespace fernwake
