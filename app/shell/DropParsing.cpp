/*
 * Turns the text/uri-list data of a drop into URLs; a drag without that format gives an empty
 * list.
 */
#include "shell/DropParsing.h"

#include <QMimeData>

namespace fernwake::DropParsing {

bool acceptsDrag(const QMimeData& data)
{
    return data.hasFormat(QString::fromLatin1(kUriListType));
}

QList<QUrl> parseUriList(const QByteArray& uriList)
{
    QList<QUrl> urls;
    for (QByteArray line : uriList.split('\n')) {
        // The format ends its lines with CRLF, so trimming also removes the \r left by the split.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const QUrl url = QUrl::fromEncoded(line);
        // A bare name such as a.torrent is a valid relative URL, hence the extra scheme test.
        if (url.isValid() && !url.scheme().isEmpty()) {
            urls.append(url);
        }
    }
    return urls;
}

QList<QUrl> droppedURLs(const QMimeData& data)
{
    if (!acceptsDrag(data)) {
        return {};
    }
    return parseUriList(data.data(QString::fromLatin1(kUriListType)));
}

} // namespace fernwake::DropParsing
