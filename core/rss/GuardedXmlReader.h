#pragma once

// The streaming XML reader for documents from outside (feeds, OPML lists), with every entity declaration
// refused wherever it stands. A declared entity can be referenced any number of times, so a few
// kilobytes of references would grow into hundreds of megabytes of text; no feed or outline list needs
// one. External entities and DTDs are never loaded, and element names arrive qualified as written.

#include <QByteArray>
#include <QXmlStreamReader>

#include <memory>

namespace fernwake {

class GuardedXmlReader {
public:
    // `data` must outlive the reader.
    explicit GuardedXmlReader(const QByteArray& data);
    ~GuardedXmlReader();

    GuardedXmlReader(const GuardedXmlReader&) = delete;
    GuardedXmlReader& operator=(const GuardedXmlReader&) = delete;

    bool atEnd() const { return m_reader.atEnd(); }
    // The next token, as QXmlStreamReader::readNext. Throws RSSAutomationError::parseFailure with "XML
    // entity declarations are blocked." as soon as a declaration shows, before any reference to it is
    // read.
    QXmlStreamReader::TokenType readNext();
    const QXmlStreamReader& reader() const { return m_reader; }

private:
    class PrologGuardBuffer;

    std::unique_ptr<PrologGuardBuffer> m_buffer;
    QXmlStreamReader m_reader;
};

} // namespace fernwake
