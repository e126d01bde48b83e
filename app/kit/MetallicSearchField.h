#pragma once

#include "kit/KitBinding.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QAbstractButton;

namespace fernwake {

// The rounded search box: magnifying glass, text field, and a clear button while there is any text.
class MetallicSearchField : public QWidget {
    Q_OBJECT
public:
    // `onSubmit` may be empty: Return then does nothing.
    MetallicSearchField(const QString& placeholder, KitBinding<QString> text, std::function<void()> onSubmit,
        QWidget* parent = nullptr);

    QString text() const;
    // The caller's own change of the bound text; does not call the binding back.
    void setText(const QString& text);
    void setPlaceholder(const QString& placeholder);
    void setOnSubmit(std::function<void()> onSubmit);

    QLineEdit* lineEdit() const { return m_edit; }
    QAbstractButton* clearButton() const { return m_clear; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void userEdited(const QString& text);
    void updateClearButton();

    QLineEdit* m_edit;
    QAbstractButton* m_clear;
    std::function<void(const QString&)> m_setText;
    std::function<void()> m_onSubmit;
};

} // namespace fernwake
