/*
 * Doubles each ampersand: "A & B" becomes "A && B".
 */
#include "kit/KitMenus.h"

namespace fernwake {

QString widgetLabel(const QString& text)
{
    return QString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace fernwake
