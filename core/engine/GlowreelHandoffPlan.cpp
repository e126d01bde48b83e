/*
 * Makes the three kinds of hand-off plan, each factory setting the kind along with the fields that
 * kind uses. One URL field holds the file, the stream or the download page, so the kind must be
 * read first to know which.
 */
#include "engine/GlowreelHandoffPlan.h"

#include <utility>

namespace fernwake {

GlowreelHandoffPlan GlowreelHandoffPlan::openLocalFile(QUrl appURL, QUrl fileURL, QString episodeTitle)
{
    GlowreelHandoffPlan plan;
    plan.m_kind = Kind::openLocalFile;
    plan.m_appURL = std::move(appURL);
    plan.m_url = std::move(fileURL);
    plan.m_episodeTitle = std::move(episodeTitle);
    return plan;
}

GlowreelHandoffPlan GlowreelHandoffPlan::openLiveSequentialStream(
    QUrl appURL, QUrl streamURL, QList<int> focusFileIndices, QString episodeTitle)
{
    GlowreelHandoffPlan plan;
    plan.m_kind = Kind::openLiveSequentialStream;
    plan.m_appURL = std::move(appURL);
    plan.m_url = std::move(streamURL);
    plan.m_focusFileIndices = std::move(focusFileIndices);
    plan.m_episodeTitle = std::move(episodeTitle);
    return plan;
}

GlowreelHandoffPlan GlowreelHandoffPlan::glowreelNotInstalled(QUrl downloadURL, QString episodeTitle)
{
    GlowreelHandoffPlan plan;
    // No player was found, so the application URL keeps its default value.
    plan.m_kind = Kind::glowreelNotInstalled;
    plan.m_url = std::move(downloadURL);
    plan.m_episodeTitle = std::move(episodeTitle);
    return plan;
}

} // namespace fernwake
