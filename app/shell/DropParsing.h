#pragma once

// What a drop on the main window carries: file URLs and links given as text/uri-list. Plain text is
// no link, even when it spells one (a magnet copied as text is pasted, not dropped).

#include <QList>
#include <QUrl>

class QMimeData;

namespace fernwake::DropParsing {

inline constexpr const char* kUriListType = "text/uri-list";

// Whether a drag offers a type the window takes; decides the hint and the refusal.
bool acceptsDrag(const QMimeData& data);

// The dropped URLs in drop order. Comment lines, empty lines and entries that make no URL are
// skipped; the rest are kept as they came.
QList<QUrl> droppedURLs(const QMimeData& data);
QList<QUrl> parseUriList(const QByteArray& uriList);

} // namespace fernwake::DropParsing
