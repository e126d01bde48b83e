#pragma once

// Small helpers shared by the controller's source files.

#include "model/Error.h"

#include <QString>

#include <exception>

namespace fernwake::appstate {

// The user's message of an error: an Error's description, else the exception's text.
inline QString errorText(const std::exception& error)
{
    if (const auto* known = dynamic_cast<const Error*>(&error))
        return known->description();
    return QString::fromUtf8(error.what());
}

// Typographic quotes around a title, as every confirmation shows it.
inline QString quoted(const QString& title)
{
    return QStringLiteral("\u201C") + title + QStringLiteral("\u201D");
}

} // namespace fernwake::appstate
