#pragma once

#include <QFont>

class QLineEdit;

namespace fernwake {

// Turns a line edit into the design's plain text field: no frame, no background of its own, text in
// primaryText, placeholder in mutedText, selection tinted silver ice.
void applyKitTextFieldLook(QLineEdit* edit, const QFont& font);

} // namespace fernwake
