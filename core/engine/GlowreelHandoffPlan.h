#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace fernwake {

// What to do with a transfer's file for the companion player: open a local file, open a live engine
// stream favouring some of the transfer's files, or offer the player's download page.
class GlowreelHandoffPlan {
public:
    enum class Kind { openLocalFile, openLiveSequentialStream, glowreelNotInstalled };

    static GlowreelHandoffPlan openLocalFile(QUrl appURL, QUrl fileURL, QString episodeTitle);
    static GlowreelHandoffPlan openLiveSequentialStream(
        QUrl appURL, QUrl streamURL, QList<int> focusFileIndices, QString episodeTitle);
    static GlowreelHandoffPlan glowreelNotInstalled(QUrl downloadURL, QString episodeTitle);

    Kind kind() const { return m_kind; }
    // openLocalFile and openLiveSequentialStream.
    const QUrl& appURL() const { return m_appURL; }
    // openLocalFile.
    const QUrl& fileURL() const { return m_url; }
    // openLiveSequentialStream.
    const QUrl& streamURL() const { return m_url; }
    const QList<int>& focusFileIndices() const { return m_focusFileIndices; }
    // glowreelNotInstalled.
    const QUrl& downloadURL() const { return m_url; }
    const QString& episodeTitle() const { return m_episodeTitle; }

    bool operator==(const GlowreelHandoffPlan& other) const = default;

private:
    GlowreelHandoffPlan() = default;

    Kind m_kind = Kind::glowreelNotInstalled;
    QUrl m_appURL;
    QUrl m_url;
    QList<int> m_focusFileIndices;
    QString m_episodeTitle;
};

} // namespace fernwake
