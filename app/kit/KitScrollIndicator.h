#pragma once

#include <QPointer>
#include <QScrollBar>

class QAbstractScrollArea;

namespace fernwake {

// A thin capsule over the scroll bar's slider, brighter while held; nothing else of the bar is drawn, so
// no stock scroll bar shows through in a painted screen. It lies over the area's content at its
// trailing edge instead of taking width beside it, so a list or page that scrolls still lines up with
// the header above it. The area's own bar stays, hidden, and holds the position; the indicator shows
// it and drags it.
class KitScrollIndicator : public QScrollBar {
public:
    static constexpr int kWidth = 11;

    explicit KitScrollIndicator(QScrollBar* source, QWidget* parent = nullptr);

    // Hides the area's bar and lays an indicator over its viewport's trailing edge.
    static KitScrollIndicator* install(QAbstractScrollArea* area);
    // The indicator installed on an area, if any.
    static KitScrollIndicator* of(const QAbstractScrollArea* area);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void place();

    QPointer<QScrollBar> m_source;
    QAbstractScrollArea* m_area = nullptr;
};

} // namespace fernwake
