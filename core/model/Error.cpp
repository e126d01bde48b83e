/*
 * Builds the error's two copies of its message once, up front.
 */
#include "model/Error.h"

namespace fernwake {

// m_utf8 is made from the member, as the parameter has been moved from; m_description must
// therefore stay declared first.
Error::Error(QString description)
    : m_description(std::move(description))
    , m_utf8(m_description.toStdString())
{ }

Error::~Error() = default;

} // namespace fernwake
