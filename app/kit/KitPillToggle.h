#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

namespace fernwake {

// A capsule toggle: a check symbol and a title, mint while on. A click reports through the action;
// the owner sets the state.
class KitPillToggle : public QAbstractButton {
    Q_OBJECT
public:
    KitPillToggle(const QString& title, std::function<void()> action, QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return m_on; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    bool m_on = false;
};

} // namespace fernwake
