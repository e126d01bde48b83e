#pragma once

// The one way tests and benchmarks make a listed transfer by hand: a fluent builder over TransferItem
// that starts from a named transfer the engine numbered 1 and sets only what a case is about.
//
//     TransferItem item = TransferBuilder(QStringLiteral("Show.S01E02.mkv")).phase(TransferPhase::seeding)
//                             .bytes(1000, 1000).uploaded(500);

#include "model/ReleaseMetadataParser.h"
#include "model/TransferItem.h"

#include <QString>

#include <utility>

namespace fernwake::testing {

class TransferBuilder {
public:
    explicit TransferBuilder(QString rawName = QStringLiteral("Transfer"))
    {
        m_item.engineID = 1;
        m_item.rawName = std::move(rawName);
    }

    TransferBuilder& id(qint64 engineID)
    {
        m_item.engineID = engineID;
        return *this;
    }
    TransferBuilder& hash(QString infoHash)
    {
        m_item.infoHash = std::move(infoHash);
        return *this;
    }
    // The title as the screens show it, the raw name otherwise untouched.
    TransferBuilder& title(QString displayTitle)
    {
        m_item.parsedRelease.displayTitle = std::move(displayTitle);
        return *this;
    }
    // The title, episode, resolution and kind the release parser reads from the raw name.
    TransferBuilder& parsed()
    {
        m_item.parsedRelease = ReleaseMetadataParser::parse(m_item.rawName);
        return *this;
    }
    TransferBuilder& release(ParsedReleaseTitle parsedRelease)
    {
        m_item.parsedRelease = std::move(parsedRelease);
        return *this;
    }
    TransferBuilder& phase(TransferPhase phase)
    {
        m_item.phase = phase;
        return *this;
    }
    TransferBuilder& bytes(qint64 total, qint64 downloaded)
    {
        m_item.totalBytes = total;
        m_item.downloadedBytes = downloaded;
        return *this;
    }
    TransferBuilder& uploaded(qint64 uploadedBytes)
    {
        m_item.uploadedBytes = uploadedBytes;
        return *this;
    }
    TransferBuilder& speeds(qint64 downloadBps, qint64 uploadBps = 0)
    {
        m_item.downloadSpeedBps = downloadBps;
        m_item.uploadSpeedBps = uploadBps;
        return *this;
    }
    TransferBuilder& peers(qint64 live, qint64 seeders = 0, qint64 seen = 0)
    {
        m_item.livePeers = live;
        m_item.seeders = seeders;
        m_item.seenPeers = seen;
        return *this;
    }
    TransferBuilder& eta(QString text)
    {
        m_item.etaText = std::move(text);
        return *this;
    }
    TransferBuilder& folder(QString outputFolder)
    {
        m_item.outputFolder = std::move(outputFolder);
        return *this;
    }
    TransferBuilder& files(QList<TransferFileItem> files)
    {
        m_item.files = std::move(files);
        return *this;
    }
    TransferBuilder& error(QString message)
    {
        m_item.errorMessage = std::move(message);
        return *this;
    }

    TransferItem build() const { return m_item; }
    operator TransferItem() const { return m_item; } // NOLINT(google-explicit-constructor): reads as a value

private:
    TransferItem m_item;
};

} // namespace fernwake::testing
