/*
 * Turns qBittorrent's rule or feed JSON, or an OPML outline list, into subscription rules.
 * parseRules drives it: a JSON object is taken either as download rules or as a tree of feeds, and
 * whatever does not parse to a JSON object is read as XML. Addresses found in the JSON pass the
 * feed validator and are kept in one encoded form, which lets a companion feeds file supply
 * display names by address. qBittorrent's match expressions are reduced to flags and plain
 * keywords. Calls keep no state between them, and unusable entries are skipped while an unusable
 * file throws.
 */
#include "rss/QBittorrentRSSImporter.h"

#include "model/TildeExpansion.h"
#include "rss/GuardedXmlReader.h"
#include "rss/RSSAutomationError.h"
#include "rss/RSSAutomationService.h"
#include "rss/SafeOPMLImportDelegate.h"

#include <QCollator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <QXmlStreamReader>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace fernwake::QBittorrentRSSImporter {

namespace {

// Absolute feed address -> display name. A later entry for the same address replaces the earlier name.
using FeedNameTable = QMap<QString, QString>;

constexpr qsizetype kEntityGuardBytes = 4096;

// The validated absolute address, or none when the validator refuses the text.
std::optional<QUrl> acceptableAddress(const QString& text)
{
    // Turning the validator's exception into an empty result lets callers skip one bad address and
    // carry on with the rest of the file.
    try {
        return RSSAutomationService::validateFeedURL(text, QString());
    } catch (const RSSAutomationError&) {
        return std::nullopt;
    }
}

QString absoluteText(const QUrl& url)
{
    // This one encoding is used both for the keys of FeedNameTable and for looking them up. If the
    // two sides differed, the companion file's names would no longer be found.
    return url.toString(QUrl::FullyEncoded);
}

QString hostOrFallback(const QUrl& url, const QString& fallback)
{
    const QString host = url.host();
    return host.isEmpty() ? fallback : host;
}

QCollator localeCollator()
{
    // Names that differ only in letter case compare as equal, so both sorts that use this collator
    // are stable ones and leave such names in their incoming order.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

bool isSpaceToken(QChar c)
{
    return c.isSpace();
}

// Length in characters as a reader sees them: an emoji, an ideograph outside the basic plane or a
// letter with a combining accent is one character, however many UTF-16 units it takes.
qsizetype characterCount(const QString& text)
{
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return text.size();
    // The finder starts at position 0 and returns -1 once past the end, so each successful step is
    // one character. An "e" followed by a combining accent has size 2 but counts as 1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QStringList splitAtWhiteSpace(const QString& text)
{
    QStringList tokens;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && isSpaceToken(text[i]))
            ++i;
        const qsizetype start = i;
        while (i < n && !isSpaceToken(text[i]))
            ++i;
        // Trailing white space leaves start at the end of the text, and this test keeps that from
        // adding an empty token. " a  b " gives "a" and "b"; blank text gives an empty list.
        if (i > start)
            tokens.append(text.mid(start, i - start));
    }
    return tokens;
}

// Walks the feed tree depth first. A member is a feed when it is an address string or an object
// with an acceptable "url"; another object is treated as a folder and searched in turn. Folder
// names are not kept, so the result is flat.
void collectFeeds(const QJsonObject& object, FeedNameTable& table)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString memberName = it.key();
        const QJsonValue value = it.value();
        const auto add = [&](const QUrl& url) {
            // The member's key is the feed's display name; a blank key falls back to the host, and
            // an address without a host to "RSS Feed".
            const QString trimmed = memberName.trimmed();
            table.insert(
                absoluteText(url), trimmed.isEmpty() ? hostOrFallback(url, QStringLiteral("RSS Feed")) : trimmed);
        };
        if (value.isString()) {
            if (const auto url = acceptableAddress(value.toString()))
                add(*url);
        } else if (value.isObject()) {
            const QJsonObject child = value.toObject();
            const QJsonValue urlValue = child.value(QStringLiteral("url"));
            if (urlValue.isString()) {
                if (const auto url = acceptableAddress(urlValue.toString())) {
                    add(*url);
                    // An object accepted as a feed is not searched further, so its other members
                    // cannot be mistaken for feeds.
                    continue;
                }
            }
            collectFeeds(child, table);
        }
    }
}

// One member object with one of these three keys is enough to mark the whole file as download
// rules. An empty object does not qualify and is then read as a feeds file without feeds.
bool isLikelyDownloadRulesJSON(const QJsonObject& object)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isObject())
            continue;
        const QJsonObject member = it.value().toObject();
        if (member.contains(QStringLiteral("affectedFeeds")) || member.contains(QStringLiteral("mustContain"))
            || member.contains(QStringLiteral("mustNotContain")))
            return true;
    }
    return false;
}

// Each call draws a new UUID, so importing the same file twice gives rules with different ids. The
// exclude keywords come as their own argument because the caller may replace the filter's empty
// ones with a default; filter.excludeKeywords is not read here.
RSSSubscriptionRule makeRule(const QString& name, const QString& feedURL, bool isEnabled,
    const TranslatedFilter& filter, const QString& excludeKeywords, const QString& destinationFolder)
{
    return RSSSubscriptionRule(QUuid::createUuid(), name, feedURL, isEnabled, filter.resolution, filter.requireHEVC,
        filter.requireMultiSub, filter.includeKeywords, excludeKeywords, destinationFolder, true, {}, std::nullopt, 0,
        std::nullopt);
}

// A bare feed gets an empty filter and no exclude keywords, unlike a download rule, which falls
// back to "-480p -CAM".
RSSSubscriptionRule makeFeedRule(const QString& name, const QString& feedURL, const QString& destinationFolder)
{
    return makeRule(name, feedURL, true, TranslatedFilter{}, QString(), destinationFolder);
}

// Makes one subscription rule for each accepted feed of each qBittorrent rule, so a rule with
// three usable feeds becomes three. Feeds of one rule stay in file order, while the rules
// themselves are sorted by name.
QList<RSSSubscriptionRule> parseDownloadRulesJSON(
    const QJsonObject& object, const FeedNameTable& feedNameLookup, const QString& defaultDestinationFolder)
{
    QStringList ruleNames = object.keys();
    const QCollator collator = localeCollator();
    std::stable_sort(ruleNames.begin(), ruleNames.end(),
        [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });

    QList<RSSSubscriptionRule> rules;
    for (const QString& ruleName : ruleNames) {
        const QJsonValue value = object.value(ruleName);
        if (!value.isObject())
            continue;
        const QJsonObject member = value.toObject();

        QList<QUrl> feeds;
        // A missing or non-array "affectedFeeds" converts to an empty array, so the loop is
        // skipped and the fallback below decides.
        for (const QJsonValue& feed : member.value(QStringLiteral("affectedFeeds")).toArray()) {
            if (!feed.isString())
                continue;
            if (const auto url = acceptableAddress(feed.toString()))
                feeds.append(*url);
        }
        // A rule that names no usable feed can be tied to a companion feed only when there is
        // exactly one. With two or more the choice would be a guess, so the rule is dropped.
        if (feeds.isEmpty() && feedNameLookup.size() == 1) {
            const QUrl only(feedNameLookup.firstKey());
            if (only.isValid())
                feeds.append(only);
        }
        if (feeds.isEmpty())
            continue;

        const QJsonValue mustContain = member.value(QStringLiteral("mustContain"));
        const QJsonValue mustNotContain = member.value(QStringLiteral("mustNotContain"));
        const TranslatedFilter filter =
            translateQBittorrentFilter(ruleName, mustContain.isString() ? mustContain.toString() : QString(),
                mustNotContain.isString() ? mustNotContain.toString() : QString());
        // The default applies only when translation left no exclude word at all; a single word
        // such as "-TS" replaces both default ones.
        const QString excludeKeywords =
            filter.excludeKeywords.isEmpty() ? QStringLiteral("-480p -CAM") : filter.excludeKeywords;

        const QJsonValue enabledValue = member.value(QStringLiteral("enabled"));
        // A missing or non-boolean "enabled" counts as enabled.
        const bool isEnabled = enabledValue.isBool() ? enabledValue.toBool() : true;

        const QJsonValue savePathValue = member.value(QStringLiteral("savePath"));
        const QString savePath = savePathValue.isString() ? savePathValue.toString().trimmed() : QString();
        // A blank savePath counts as absent. Only a path from the file has its tilde expanded
        // here; the default folder is passed on as given.
        const QString destination = savePath.isEmpty() ? defaultDestinationFolder : expandTilde(savePath);

        const QString trimmedName = ruleName.trimmed();
        for (qsizetype index = 0; index < feeds.size(); ++index) {
            const QUrl& url = feeds[index];
            const QString address = absoluteText(url);
            QString name = trimmedName.isEmpty() ? hostOrFallback(url, QStringLiteral("RSS Feed")) : trimmedName;
            // Rules split from one qBittorrent rule would otherwise share a name, so the feed's
            // name is added. The index counts accepted feeds only: if the first of three addresses
            // is refused, the next one, when unknown to the table, gives "Show (Feed 1)".
            if (feeds.size() >= 2) {
                const auto known = feedNameLookup.constFind(address);
                const QString feedName =
                    known != feedNameLookup.constEnd() ? *known : QStringLiteral("Feed %1").arg(index + 1);
                name += QStringLiteral(" (") + feedName + QLatin1Char(')');
            }
            rules.append(makeRule(name, address, isEnabled, filter, excludeKeywords, destination));
        }
    }
    return rules;
}

bool declaresEntities(const QByteArray& data)
{
    const QByteArray head = data.left(kEntityGuardBytes);
    // A stateful decoder holds back a character cut in two by the 4096-byte limit instead of calling
    // the prefix invalid: otherwise any UTF-8 file with a multi-byte character across the limit would
    // go unscanned.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(head);
    if (decoder.hasError())
        return false; // not valid UTF-8: no scan is made
    // Upper-casing first makes the search ignore letter case, so "<!entity" is found too.
    return text.toUpper().contains(QLatin1String("<!ENTITY"));
}

QList<SafeOPMLImportDelegate::Feed> readOPMLOutlines(const QByteArray& data)
{
    SafeOPMLImportDelegate delegate;
    // Prefixed names are taken as written. The 4096-byte scan before this call misses declarations
    // further on or behind another encoding; the reader refuses those itself.
    GuardedXmlReader reader(data);
    // atEnd() also turns true when a size limit stops the reader, so the loop ends and the
    // outlines gathered so far are returned. A refused entity declaration throws out of readNext
    // instead, and nothing is returned.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            delegate.didStartElement(reader.reader());
    }
    // Whether the document was well formed is not looked at: the outlines seen before an error count.
    return delegate.feeds();
}

} // namespace

std::optional<QString> locateDefaultQBittorrentRSSDirectory(const QString& homeDirectory)
{
    const QDir home(homeDirectory);
    // The order is the preference: when both directories exist, the first is returned. The result
    // ends in a slash.
    for (const char* relative : {"Library/Preferences/qBittorrent/rss", ".config/qBittorrent/rss"}) {
        const QString path = home.filePath(QString::fromLatin1(relative));
        if (QFileInfo::exists(path))
            return path + QLatin1Char('/');
    }
    return std::nullopt;
}

TranslatedFilter translateQBittorrentFilter(
    const QString& /*ruleName*/, const QString& mustContain, const QString& mustNotContain)
{
    TranslatedFilter result;

    const QString lowered = mustContain.toLower();
    const auto containsAny = [&](std::initializer_list<QLatin1String> needles) {
        return std::any_of(
            needles.begin(), needles.end(), [&](QLatin1String needle) { return lowered.contains(needle); });
    };
    // The highest resolution is tested first, so "(1080p|2160p)" gives p2160. With no match the
    // field keeps its default.
    if (containsAny({QLatin1String("2160p"), QLatin1String("4k")}))
        result.resolution = RSSResolutionFilter::p2160;
    else if (lowered.contains(QLatin1String("1080p")))
        result.resolution = RSSResolutionFilter::p1080;
    else if (lowered.contains(QLatin1String("720p")))
        result.resolution = RSSResolutionFilter::p720;
    result.requireHEVC =
        containsAny({QLatin1String("hevc"), QLatin1String("x265"), QLatin1String("h265"), QLatin1String("h.265")});
    result.requireMultiSub = containsAny({QLatin1String("multi-sub"), QLatin1String("multisub"),
        QLatin1String("dual-audio"), QLatin1String("dual audio")});

    // Include keywords: the plain words of qBittorrent's expression, without its regular-expression
    // syntax and without the quality words that the flags above already carry.
    // Made per call: an import is rare, and an expression object is then never shared between threads.
    const QRegularExpression alternationGroup(QStringLiteral(R"(\([^)]*\|[^)]*\))"));
    const QRegularExpression cleanups[] = {
        QRegularExpression(QStringLiteral(R"(\\d\+)"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(\\s\*)"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(\\w\+)"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(s\\d\+e\\d\+)"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(\[\^[^\]]*\])"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"([\^\$\*\+\?\{\}\(\)\[\]\\])"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(\.\*)"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(\.\+)"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"([._]+)"), QRegularExpression::CaseInsensitiveOption),
    };
    // Compared with whole lower-case tokens, so "audio" is dropped but "audiobook" stays.
    static const QSet<QString> qualityWords{
        QStringLiteral("2160p"),
        QStringLiteral("4k"),
        QStringLiteral("1080p"),
        QStringLiteral("720p"),
        QStringLiteral("hevc"),
        QStringLiteral("x265"),
        QStringLiteral("h265"),
        QStringLiteral("h.265"),
        QStringLiteral("10bit"),
        QStringLiteral("10-bit"),
        QStringLiteral("multi-sub"),
        QStringLiteral("multi-subs"),
        QStringLiteral("dual-audio"),
        QStringLiteral("multi"),
        QStringLiteral("subs"),
        QStringLiteral("sub"),
        QStringLiteral("multisub"),
        QStringLiteral("dual"),
        QStringLiteral("audio"),
        QStringLiteral("mkv"),
        QStringLiteral("mp4"),
    };

    QString include = mustContain;
    // Groups go first, as a whole, so that a bar inside parentheses is not taken for a top-level
    // alternative below. "(1080p|720p) Show" becomes "  Show" and is not split.
    include.replace(alternationGroup, QStringLiteral(" "));
    // A bar still present separates whole alternatives, and only the first non-empty one is kept:
    // "Foo|Bar" gives "Foo", and "|Bar" gives "Bar".
    if (include.contains(QLatin1Char('|'))) {
        const QStringList pieces = include.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            include = pieces.first();
    }
    // The expressions run in array order and put a space in place of each match, so neighbouring
    // words do not run together. "Show\.Name\s*\d+" loses "\d+", then "\s*", then the backslash,
    // then the dot, and leaves the words "Show" and "Name".
    for (const QRegularExpression& expression : cleanups)
        include.replace(expression, QStringLiteral(" "));
    QStringList kept;
    for (const QString& token : splitAtWhiteSpace(include)) {
        const QString lower = token.toLower();
        // Single characters are mostly remains of the removed syntax. The check uses the
        // lower-case copy, while the kept token retains its own case.
        if (characterCount(lower) < 2 || qualityWords.contains(lower))
            continue;
        kept.append(token);
    }
    result.includeKeywords = kept.join(QLatin1Char(' '));

    // The bar is in this set, so every alternative survives as an exclude word, unlike the include
    // side, which keeps one: "CAM|TS" gives "-CAM -TS". Dots and underscores are left in place.
    const QRegularExpression excludeSyntax(QStringLiteral(R"([\^\$\*\+\?\{\}\(\)\[\]\\\|]+)"));
    QString exclude = mustNotContain;
    exclude.replace(excludeSyntax, QStringLiteral(" "));
    QStringList excluded;
    for (const QString& token : splitAtWhiteSpace(exclude)) {
        if (characterCount(token) < 2)
            continue;
        // A token that already starts with a dash is not given a second one.
        excluded.append(token.startsWith(QLatin1Char('-')) ? token : QLatin1Char('-') + token);
    }
    result.excludeKeywords = excluded.join(QLatin1Char(' '));
    return result;
}

QList<RSSSubscriptionRule> parseRules(const QByteArray& data, const QString& defaultDestinationFolder,
    const std::optional<QByteArray>& companionFeedsData)
{
    if (data.isEmpty())
        throw RSSAutomationError::parseFailure(QStringLiteral("Selected file is empty."));

    FeedNameTable companionTable;
    // The companion file is optional help: when it is not a JSON object the table stays empty and
    // the import goes on without names.
    if (companionFeedsData) {
        const QJsonDocument companion = QJsonDocument::fromJson(*companionFeedsData);
        if (companion.isObject())
            collectFeeds(companion.object(), companionTable);
    }

    // A parse error gives a null document, for which isObject() is false. That is how an OPML file
    // reaches the XML branch, and a top-level JSON array goes the same way.
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (document.isObject()) {
        const QJsonObject object = document.object();
        if (isLikelyDownloadRulesJSON(object))
            return parseDownloadRulesJSON(object, companionTable, defaultDestinationFolder);

        FeedNameTable feeds;
        collectFeeds(object, feeds);
        // The table is ordered by address, so its entries are copied to a list to be sorted by
        // name. Feeds with equal names stay in address order.
        QList<std::pair<QString, QString>> pairs; // (address, name)
        for (auto it = feeds.constBegin(); it != feeds.constEnd(); ++it)
            pairs.append({it.key(), it.value()});
        const QCollator collator = localeCollator();
        std::stable_sort(pairs.begin(), pairs.end(),
            [&](const auto& a, const auto& b) { return collator.compare(a.second, b.second) < 0; });
        QList<RSSSubscriptionRule> rules;
        for (const auto& [address, name] : pairs)
            rules.append(makeFeedRule(name, address, defaultDestinationFolder));
        // The list may be empty here: a JSON object without a usable feed is no error, whereas an
        // XML file without outlines throws.
        return rules;
    }

    // This check must come before the outlines are read, so that a declaration near the start is
    // refused before the XML reader runs.
    if (declaresEntities(data))
        throw RSSAutomationError::parseFailure(QStringLiteral("XML entity declarations are blocked."));

    const auto outlines = readOPMLOutlines(data);
    if (outlines.isEmpty()) {
        throw RSSAutomationError::parseFailure(
            QStringLiteral("Choose qBittorrent download_rules.json, feeds.json, or an .opml file."));
    }
    // Outline feeds keep the order in which the delegate lists them; no sort by name is made.
    QList<RSSSubscriptionRule> rules;
    for (const auto& feed : outlines)
        rules.append(makeFeedRule(feed.name, feed.url, defaultDestinationFolder));
    return rules;
}

} // namespace fernwake::QBittorrentRSSImporter
