#pragma once

#include "kit/KitMetrics.h"

#include <QFont>
#include <QMargins>
#include <QString>
#include <QWidget>

class QLineEdit;

namespace fernwake {

// Turns a line edit into the design's plain text field: no frame, no background of its own, text in
// primaryText, placeholder in mutedText, selection tinted silver ice.
void applyKitTextFieldLook(QLineEdit* edit, const QFont& font);

// How a KitTextField's box is drawn around its text.
struct TextFieldLook {
    QMargins padding{8, 8, 8, 8};
    qreal cornerRadius = KitRadius::field;
    // A subtleBorder line of this width centred half its width inside the edge. A width of 0 is the
    // one-pixel hairline at any scale.
    bool hasBorder = false;
    qreal borderWidth = 0;
    // A silver ice rim while the text has the keyboard focus.
    bool focusRim = false;

    // The settings screen's field: padded 8, no border, the rim while focused.
    static TextFieldLook recessed();
    // A field padded `horizontal` and `vertical`, bordered `width`.
    static TextFieldLook framed(int horizontal, int vertical, qreal width);
};

// A plain text field (applyKitTextFieldLook) on a continuous rounded rectangle in recessedFill.
class KitTextField : public QWidget {
    Q_OBJECT
public:
    KitTextField(const QString& placeholder, const QFont& font, const TextFieldLook& look, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    // Sets the text without reporting it as the user's change.
    void setTextQuietly(const QString& text);

signals:
    // The user changed the text (typing or pasting, not setTextQuietly).
    void edited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit;
    TextFieldLook m_look;
};

} // namespace fernwake
