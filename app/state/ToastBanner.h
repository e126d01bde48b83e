#pragma once

// One transient message of the toast overlay. Every banner has its own id, so showing the same text
// twice makes two banners.

#include <QString>
#include <QUuid>

namespace fernwake {

struct ToastBanner {
    QUuid id;
    QString message;
    bool isError = false;

    bool operator==(const ToastBanner& other) const = default;
};

} // namespace fernwake
