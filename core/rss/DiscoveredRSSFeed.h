#pragma once

// A feed found by the podcast-directory search.

#include <QJsonObject>
#include <QString>

namespace fernwake {

struct DiscoveredRSSFeed {
    QString id;
    QString name;
    QString feedURL; // the validated feed address
    QString category;
    QString detail; // one line shown under the name
    QString badge; // a short tag

    bool operator==(const DiscoveredRSSFeed& other) const = default;

    QJsonObject toJson() const;
    // Every key required; throws JsonDecodingError.
    static DiscoveredRSSFeed fromJson(const QJsonObject& object);
};

} // namespace fernwake
