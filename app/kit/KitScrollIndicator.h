#pragma once

#include <QScrollBar>

class QAbstractScrollArea;

namespace fernwake {

// A thin capsule over the scroll bar's slider, brighter while held; nothing else of the bar is drawn, so
// no stock scroll bar shows through in a painted screen.
class KitScrollIndicator : public QScrollBar {
public:
    explicit KitScrollIndicator(QWidget* parent = nullptr);

    // Gives the area this indicator as its vertical bar.
    static void install(QAbstractScrollArea* area);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace fernwake
