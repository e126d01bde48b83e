#pragma once

#include <QString>

namespace fernwake {

// A leading "~" or "~user" replaced by that home folder, as a shell's tilde expansion does; text for a
// user that does not exist, or without a leading "~", comes back unchanged.
QString expandTilde(const QString& path);

} // namespace fernwake
