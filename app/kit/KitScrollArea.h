#pragma once

#include <QScrollArea>

namespace fernwake {

// A screen's vertical scroll view: transparent over the window's background, with a thin painted
// scroll indicator shown while the content is taller than the view. Never scrolls sideways.
class KitScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit KitScrollArea(QWidget* parent = nullptr);

    // setWidget(), keeping the content transparent (the scroll area would fill it with the palette).
    void setContent(QWidget* content);
};

} // namespace fernwake
