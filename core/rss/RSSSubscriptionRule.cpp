#include "rss/RSSSubscriptionRule.h"

#include "model/JsonCoding.h"

#include <QUrl>

#include <algorithm>

namespace fernwake {

namespace {

// Calls visit(token) for every run of non-white-space characters of text, stopping early when visit
// answers false. Returns false when it stopped early. Works on views so that matching one item against
// many rules allocates nothing for the common all-lower-case ASCII keywords.
template <typename Visit>
bool forEachToken(QStringView text, Visit&& visit)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < n && !text[i].isSpace())
            ++i;
        if (i > start && !visit(text.mid(start, i - start)))
            return false;
    }
    return true;
}

bool isLowerAscii(QStringView token)
{
    for (QChar c : token) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || (u >= u'A' && u <= u'Z'))
            return false;
    }
    return true;
}

// Full lower-casing of a token; the view itself when lower-casing would not change it.
struct LoweredToken {
    explicit LoweredToken(QStringView token)
    {
        if (isLowerAscii(token)) {
            view = token;
        } else {
            storage = token.toString().toLower();
            view = storage;
        }
    }
    QString storage;
    QStringView view;
};

bool occursIn(QStringView needle, const QString& loweredTitle)
{
    return QStringView(loweredTitle).contains(needle);
}

bool anyOccurs(const QString& loweredTitle, std::initializer_list<QLatin1String> needles)
{
    for (QLatin1String needle : needles) {
        if (loweredTitle.contains(needle))
            return true;
    }
    return false;
}

bool passesResolution(RSSResolutionFilter filter, const RSSFeedCandidate& candidate)
{
    const auto& resolution = candidate.parsedRelease().resolution;
    const QString& lowered = candidate.loweredTitle();
    switch (filter.value()) {
    case RSSResolutionFilter::any:
        return true;
    case RSSResolutionFilter::p1080:
        return resolution == QStringLiteral("1080p") || lowered.contains(QLatin1String("1080p"));
    case RSSResolutionFilter::p2160:
        return resolution == QStringLiteral("4K") || lowered.contains(QLatin1String("2160p"));
    case RSSResolutionFilter::p720:
        return resolution == QStringLiteral("720p") || lowered.contains(QLatin1String("720p"));
    }
    return true;
}

bool passesInclude(QStringView expression, const QString& loweredTitle)
{
    expression = expression.trimmed();
    if (expression.isEmpty())
        return true;
    bool sawGroup = false;
    bool anyGroupMatched = false;
    qsizetype start = 0;
    while (start <= expression.size() && !anyGroupMatched) {
        qsizetype comma = expression.indexOf(QLatin1Char(','), start);
        if (comma < 0)
            comma = expression.size();
        const QStringView group = expression.mid(start, comma - start).trimmed();
        start = comma + 1;
        if (group.isEmpty())
            continue;
        sawGroup = true;
        anyGroupMatched = forEachToken(group, [&](QStringView token) {
            const LoweredToken lowered(token);
            const QStringView term = lowered.view;
            if (term.size() >= 2 && term.startsWith(QLatin1Char('-')))
                return !occursIn(term.mid(1), loweredTitle);
            return occursIn(term, loweredTitle);
        });
    }
    return !sawGroup || anyGroupMatched;
}

bool passesExclude(QStringView list, const QString& loweredTitle)
{
    list = list.trimmed();
    if (list.isEmpty())
        return true;
    // Commas separate tokens just as blanks do, so split at both.
    bool excluded = false;
    qsizetype start = 0;
    while (start <= list.size() && !excluded) {
        qsizetype comma = list.indexOf(QLatin1Char(','), start);
        if (comma < 0)
            comma = list.size();
        const QStringView piece = list.mid(start, comma - start);
        start = comma + 1;
        excluded = !forEachToken(piece, [&](QStringView token) {
            const LoweredToken lowered(token);
            QStringView term = lowered.view;
            if (term.startsWith(QLatin1Char('-')))
                term = term.mid(1);
            return term.isEmpty() || !occursIn(term, loweredTitle);
        });
    }
    return !excluded;
}

} // namespace

RSSSubscriptionRule::RSSSubscriptionRule(QUuid id_, QString name_, QString feedURL_, bool isEnabled_,
                                         RSSResolutionFilter resolutionFilter_, bool requireHEVC_,
                                         bool requireMultiOrDualSub_, QString includeKeywords_,
                                         QString excludeKeywords_, QString destinationFolder_,
                                         bool streamReadyPriority_, QSet<QString> seenKeys_,
                                         std::optional<QDateTime> lastCheckedAt_, qint64 lastMatchedCount_,
                                         std::optional<QString> lastError_)
    : id(id_),
      name(std::move(name_)),
      feedURL(std::move(feedURL_)),
      isEnabled(isEnabled_),
      resolutionFilter(resolutionFilter_),
      requireHEVC(requireHEVC_),
      requireMultiOrDualSub(requireMultiOrDualSub_),
      includeKeywords(std::move(includeKeywords_)),
      excludeKeywords(std::move(excludeKeywords_)),
      destinationFolder(std::move(destinationFolder_)),
      streamReadyPriority(streamReadyPriority_),
      seenKeys(std::move(seenKeys_)),
      lastCheckedAt(std::move(lastCheckedAt_)),
      lastMatchedCount(lastMatchedCount_),
      lastError(std::move(lastError_))
{
}

bool RSSSubscriptionRule::matches(const RSSFeedCandidate& candidate, bool ignoreSeenHistory) const
{
    if (!ignoreSeenHistory && !seenKeys.isEmpty()) {
        for (const QString& key : candidate.deduplicationKeys()) {
            if (seenKeys.contains(key))
                return false;
        }
    }

    if (!passesResolution(resolutionFilter, candidate))
        return false;

    const QString& lowered = candidate.loweredTitle();
    const ParsedReleaseTitle& parsed = candidate.parsedRelease();

    if (requireHEVC) {
        const bool parsedHEVC = parsed.codec && parsed.codec->contains(QLatin1String("HEVC"));
        if (!parsedHEVC && !anyOccurs(lowered, {QLatin1String("hevc"), QLatin1String("x265"), QLatin1String("h265")}))
            return false;
    }

    if (requireMultiOrDualSub) {
        const bool parsedBadge = parsed.audioSubBadges.contains(QStringLiteral("Multi-Sub")) ||
                                 parsed.audioSubBadges.contains(QStringLiteral("Dual-Audio"));
        if (!parsedBadge && !anyOccurs(lowered, {QLatin1String("multi-sub"), QLatin1String("multisub"),
                                                 QLatin1String("dual-audio"), QLatin1String("dual audio")}))
            return false;
    }

    if (!passesInclude(includeKeywords, lowered))
        return false;
    return passesExclude(excludeKeywords, lowered);
}

void RSSSubscriptionRule::markDownloaded(const RSSFeedCandidate& candidate)
{
    for (const QString& key : candidate.deduplicationKeys())
        seenKeys.insert(key);
}

QString RSSSubscriptionRule::hostLabel() const
{
    const QUrl url(feedURL);
    if (!url.isValid() || url.host().isEmpty())
        return feedURL;
    QString host = url.host();
    host.remove(QLatin1String("www."));
    return host;
}

QStringList RSSSubscriptionRule::pillSummary() const
{
    QStringList pills;
    if (resolutionFilter != RSSResolutionFilter::any)
        pills.append(resolutionFilter.shortLabel());
    if (requireHEVC)
        pills.append(QStringLiteral("HEVC"));
    if (requireMultiOrDualSub)
        pills.append(QStringLiteral("Multi-Sub"));
    const QString include = includeKeywords.trimmed();
    if (!include.isEmpty())
        pills.append(QLatin1Char('+') + include);
    const QString exclude = excludeKeywords.trimmed();
    if (!exclude.isEmpty())
        pills.append(exclude.startsWith(QLatin1Char('-')) ? exclude : QLatin1Char('-') + exclude);
    return pills;
}

QJsonObject RSSSubscriptionRule::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), json::fromUuid(id));
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("feedURL"), feedURL);
    object.insert(QStringLiteral("isEnabled"), isEnabled);
    object.insert(QStringLiteral("resolutionFilter"), resolutionFilter.toJson());
    object.insert(QStringLiteral("requireHEVC"), requireHEVC);
    object.insert(QStringLiteral("requireMultiOrDualSub"), requireMultiOrDualSub);
    object.insert(QStringLiteral("includeKeywords"), includeKeywords);
    object.insert(QStringLiteral("excludeKeywords"), excludeKeywords);
    object.insert(QStringLiteral("destinationFolder"), destinationFolder);
    object.insert(QStringLiteral("streamReadyPriority"), streamReadyPriority);
    // Sorted so that storing an unchanged rule writes the same bytes.
    QStringList keys(seenKeys.cbegin(), seenKeys.cend());
    std::sort(keys.begin(), keys.end());
    object.insert(QStringLiteral("seenKeys"), json::fromStringList(keys));
    json::putOptional(object, QStringLiteral("lastCheckedAt"), lastCheckedAt);
    object.insert(QStringLiteral("lastMatchedCount"), lastMatchedCount);
    json::putOptional(object, QStringLiteral("lastError"), lastError);
    return object;
}

RSSSubscriptionRule RSSSubscriptionRule::fromJson(const QJsonObject& object)
{
    const auto filterIt = object.constFind(QStringLiteral("resolutionFilter"));
    if (filterIt == object.constEnd() || filterIt->isNull())
        throw JsonDecodingError(QStringLiteral("The data couldn’t be read because it is missing the value for “resolutionFilter”."));
    const QStringList keys = json::requireStringList(object, QStringLiteral("seenKeys"));
    return RSSSubscriptionRule(
        json::requireUuid(object, QStringLiteral("id")), json::requireString(object, QStringLiteral("name")),
        json::requireString(object, QStringLiteral("feedURL")), json::requireBool(object, QStringLiteral("isEnabled")),
        RSSResolutionFilter::fromJson(*filterIt), json::requireBool(object, QStringLiteral("requireHEVC")),
        json::requireBool(object, QStringLiteral("requireMultiOrDualSub")),
        json::requireString(object, QStringLiteral("includeKeywords")),
        json::requireString(object, QStringLiteral("excludeKeywords")),
        json::requireString(object, QStringLiteral("destinationFolder")),
        json::requireBool(object, QStringLiteral("streamReadyPriority")), QSet<QString>(keys.cbegin(), keys.cend()),
        json::optionalDate(object, QStringLiteral("lastCheckedAt")),
        json::requireInt64(object, QStringLiteral("lastMatchedCount")),
        json::optionalString(object, QStringLiteral("lastError")));
}

QByteArray RSSSubscriptionRule::encodeList(const QList<RSSSubscriptionRule>& rules)
{
    QJsonArray array;
    for (const auto& rule : rules)
        array.append(rule.toJson());
    return json::serialize(array);
}

QList<RSSSubscriptionRule> RSSSubscriptionRule::decodeList(const QByteArray& bytes)
{
    const QJsonArray array = json::parseArray(bytes);
    QList<RSSSubscriptionRule> rules;
    rules.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            throw JsonDecodingError(QStringLiteral("A stored rule is not an object."));
        rules.append(fromJson(value.toObject()));
    }
    return rules;
}

} // namespace fernwake
