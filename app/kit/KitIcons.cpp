/*
 * Turns symbol names into tinted pixmaps. A table read once from the resources maps each symbol
 * name to an icon name; fileNameFor adds the weight suffix, symbolPixmap renders that SVG in the
 * wanted colour and caches it, and paintSymbol places the result on device pixels. The pixmaps and
 * the shared static caches tie all of this to the GUI thread.
 */
#include "kit/KitIcons.h"

#include "kit/KitPainting.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

namespace fernwake {

namespace {

const QString iconPrefix = QStringLiteral(":/fernwake/icons/");

// Reads rows of two tab-separated fields and drops rows with any other count. If the file cannot
// be opened the table stays empty, and every symbol then counts as unknown.
QList<SymbolMapping> readTable()
{
    QList<SymbolMapping> table;
    QFile file(iconPrefix + QStringLiteral("symbols.tsv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return table;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Skipping empty parts lets several tabs in a row align the columns and still yield two
        // fields.
        const QStringList fields = line.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        if (fields.size() == 2)
            table.append({fields[0], fields[1]});
    }
    return table;
}

// Built from the table on first use; when a symbol name occurs twice, the later row wins.
const QHash<QString, QString>& tableIndex()
{
    static const QHash<QString, QString> index = [] {
        QHash<QString, QString> result;
        for (const SymbolMapping& row : KitIcons::symbolTable())
            result.insert(row.systemName, row.phosphorName);
        return result;
    }();
    return index;
}

// The SVG sources with currentColor still in them, read once per file.
QByteArray svgSource(const QString& fileName)
{
    static QHash<QString, QByteArray> sources;
    auto found = sources.constFind(fileName);
    if (found != sources.constEnd())
        return *found;
    QFile file(iconPrefix + fileName);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    // A file that could not be read is stored as empty data, so it is not tried again.
    sources.insert(fileName, data);
    return data;
}

QCache<QString, QPixmap>& pixmapCache()
{
    // The limit is 16 * 1024 KiB, or 16 MiB; beyond it QCache evicts the least recently used
    // pixmaps.
    static QCache<QString, QPixmap> cache(qsizetype(16) * 1024); // cost in KiB
    return cache;
}

} // namespace

const QList<SymbolMapping>& KitIcons::symbolTable()
{
    static const QList<SymbolMapping> table = readTable();
    return table;
}

bool KitIcons::hasSymbol(const QString& systemName)
{
    return tableIndex().contains(systemName);
}

SymbolWeight KitIcons::weightFor(const QString& systemName, FontWeight fontWeight)
{
    // The suffix is tested first, so a ".fill" name stays filled even in a bold font.
    if (systemName.endsWith(QStringLiteral(".fill")))
        return SymbolWeight::Fill;
    if (fontWeight == FontWeight::Semibold || fontWeight == FontWeight::Bold)
        return SymbolWeight::Bold;
    return SymbolWeight::Regular;
}

// A row that names x-circle gives "x-circle-fill.svg", "x-circle-bold.svg" or "x-circle.svg".
QString KitIcons::fileNameFor(const QString& systemName, FontWeight fontWeight)
{
    const auto found = tableIndex().constFind(systemName);
    if (found == tableIndex().constEnd())
        return {};
    switch (weightFor(systemName, fontWeight)) {
    case SymbolWeight::Fill:
        return *found + QStringLiteral("-fill.svg");
    case SymbolWeight::Bold:
        return *found + QStringLiteral("-bold.svg");
    case SymbolWeight::Regular:
        break;
    }
    return *found + QStringLiteral(".svg");
}

qreal KitIcons::symbolBoxSize(qreal pointSize)
{
    // Phosphor draws on a 256 grid with about 24 units of margin; at 1.2 times the font size the glyph
    // itself is about as large as the symbol the design sets at that size.
    return pointSize * 1.2;
}

QPixmap KitIcons::symbolPixmap(
    const QString& systemName, qreal pointSize, FontWeight fontWeight, const QColor& color, qreal devicePixelRatio)
{
    const QString fileName = fileNameFor(systemName, fontWeight);
    if (fileName.isEmpty())
        return {};
    // The side is in device pixels, rounded up: size 13 at ratio 2 gives 31.2, so 32. The minimum
    // of 1 keeps the image from being null at size 0.
    const int side = qMax(1, qCeil(symbolBoxSize(pointSize) * devicePixelRatio));
    // The ratio is part of the key beside the side, because two ratios can round to the same side
    // while the pixmaps must carry different ratios.
    const QString key = fileName + QLatin1Char('|') + QString::number(side) + QLatin1Char('|')
        + QString::number(color.rgba(), 16) + QLatin1Char('|') + QString::number(devicePixelRatio);
    QCache<QString, QPixmap>& cache = pixmapCache();
    if (const QPixmap* found = cache.object(key))
        return *found;

    // The replacement below detaches this copy, so the stored source keeps its currentColor for
    // other tints.
    QByteArray source = svgSource(fileName);
    // The tint goes in as an opaque colour, the opacity is applied when painting, so semi-transparent
    // tints keep the antialiased edges right.
    source.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(source);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // An SVG that does not parse leaves a transparent square, which is cached like any other and
    // is not null.
    if (renderer.isValid()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(color.alphaF());
        renderer.render(&painter, QRectF(0, 0, side, side));
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // The cache owns the new copy. A side of 32 costs 4 KiB; a side of 10 would round down to 0,
    // so it counts as 1.
    cache.insert(key, new QPixmap(pixmap), qMax(1, side * side * 4 / 1024));
    return pixmap;
}

void KitIcons::paintSymbol(QPainter& painter, const QRectF& rect, const QString& systemName, qreal pointSize,
    FontWeight fontWeight, const QColor& color)
{
    const qreal ratio = devicePixelRatioOf(painter);
    const QPixmap pixmap = symbolPixmap(systemName, pointSize, fontWeight, color, ratio);
    if (pixmap.isNull())
        return;
    const QSizeF size = QSizeF(pixmap.size()) / ratio;
    // Snap to the device pixel grid so the cached pixmap is copied, never resampled.
    const QPointF centre = rect.center();
    // With centre 20.3, width 16 and ratio 2, the left edge 12.3 becomes 24.6 device pixels,
    // rounds to 25 and lands at 12.5.
    const qreal x = std::round((centre.x() - size.width() / 2) * ratio) / ratio;
    const qreal y = std::round((centre.y() - size.height() / 2) * ratio) / ratio;
    painter.drawPixmap(QPointF(x, y), pixmap);
}

void KitIcons::clearCache()
{
    // The table and the SVG sources stay loaded, so the next request renders again without reading
    // files.
    pixmapCache().clear();
}

} // namespace fernwake
