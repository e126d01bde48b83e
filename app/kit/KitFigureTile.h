#pragma once

#include <QString>
#include <QWidget>

namespace fernwake {

// A figure tile: a caption over a value, on a faint rounded fill, optionally rimmed.
class KitFigureTile : public QWidget {
    Q_OBJECT
public:
    KitFigureTile(qreal cornerRadius, qreal fillOpacity, bool rimmed, QWidget* parent = nullptr);
    void setContent(const QString& caption, const QString& value, bool highlighted);
    const QString& value() const { return m_value; }
    bool isHighlighted() const { return m_highlighted; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_cornerRadius;
    qreal m_fillOpacity;
    bool m_rimmed;
    QString m_caption;
    QString m_value;
    bool m_highlighted = false;
};

// The faint separator line (white at 0.09).
class KitDivider : public QWidget {
    Q_OBJECT
public:
    explicit KitDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace fernwake
