#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QPainter;

namespace fernwake {

// A small monospaced tag capsule, plain or live (glassy fill, mint rim).
class MetallicTagPill : public QWidget {
    Q_OBJECT
public:
    MetallicTagPill(const QString& text, bool isLive, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setLive(bool isLive);
    const QString& text() const { return m_text; }
    bool isLive() const { return m_isLive; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static QSizeF sizeFor(const QString& text);
    static void paint(QPainter& painter, const QRectF& rect, const QString& text, bool isLive);
    // The local live text colour (0.89, 0.93, 0.92).
    static QColor liveTextColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void paintDirect(QPainter& painter, const QRectF& rect, const QString& text, bool isLive);

    QString m_text;
    bool m_isLive;
};

// A tag capsule as a button (a file's "▶ Watch" tag): dims while held.
class MetallicTagPillButton : public QAbstractButton {
    Q_OBJECT
public:
    MetallicTagPillButton(const QString& text, bool isLive, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isLive;
};

} // namespace fernwake
