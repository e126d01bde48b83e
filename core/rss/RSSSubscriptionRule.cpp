/*
 * Decides whether a subscription rule takes a feed item, remembers what was taken, and converts
 * rules to and from JSON. matches() runs the text tests on a Title made from the candidate, then
 * looks in seenKeys, which markDownloaded() fills; both pass keys through
 * StoredTextBounds::seenKey so that they meet in the same form. seenKeys answers membership, while
 * seenKeyAges.oldestFirst carries the order of age that toJson() writes and fromJson() restores.
 * noteFeedItems() has to run before markDownloaded() for the current feed's size to count in the
 * bound.
 */
#include "rss/RSSSubscriptionRule.h"
#include "rss/StoredTextBounds.h"

#include "model/JsonCoding.h"

#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <string_view>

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
        // Trailing blanks end with start == i; this test keeps that empty run from reaching visit.
        if (i > start && !visit(text.mid(start, i - start)))
            return false;
    }
    // Also the answer for text without any token, which the include and exclude tests have to
    // allow for.
    return true;
}

// Answers false for every non-ASCII character, even one already in lower case; such tokens merely
// take the slower path through toLower().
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
    // The view points either into the caller's text or into storage, so it is valid only while
    // both this object and that text live.
    explicit LoweredToken(QStringView token)
    {
        if (isLowerAscii(token)) {
            view = token;
        } else {
            // Full lower-casing can change the length of a text, so positions in the token must
            // not be used on the view.
            storage = token.toString().toLower();
            view = storage;
        }
    }
    QString storage;
    QStringView view;
};

// Substring search on UTF-16 views. Titles are short and the needles shorter, so a plain search beats
// the set-up of QString's searchers (which also convert Latin-1 needles on every call).
bool occursIn(std::u16string_view needle, std::u16string_view haystack)
{
    // An empty needle is found in every haystack, so callers have to keep empty terms away from
    // here.
    return haystack.find(needle) != std::u16string_view::npos;
}

std::u16string_view u16(QStringView view)
{
    return {view.utf16(), size_t(view.size())};
}

// The title of one candidate with what speeds up searching it.
struct Title {
    // Keeps a view and a reference, not copies, so a Title must not outlive its candidate.
    explicit Title(const RSSFeedCandidate& candidate)
        : text(u16(candidate.loweredTitle()))
        , signature(candidate.loweredTitleSignature())
    { }
    // The needle must already be in lower case, because the text it is compared with is.
    bool contains(std::u16string_view needle) const
    {
        const auto needleSignature =
            RSSFeedCandidate::TextSignature::of(QStringView(needle.data(), qsizetype(needle.size())));
        // The signature only rules titles out: when it says no, the search is skipped, and when it
        // says maybe, the search still decides.
        return signature.mayContain(needleSignature) && occursIn(needle, text);
    }
    bool containsView(QStringView needle) const { return contains(u16(needle)); }
    bool containsAny(std::initializer_list<std::u16string_view> needles) const
    {
        for (std::u16string_view needle : needles) {
            if (contains(needle))
                return true;
        }
        return false;
    }

    std::u16string_view text;
    const RSSFeedCandidate::TextSignature& signature;
};

// Either the parsed flag or the plain text is enough. For p2160 the text searched for is "2160p"
// alone, so a title that says just "4K" depends on the flag.
bool passesResolution(RSSResolutionFilter filter, const RSSFeedCandidate& candidate, const Title& title)
{
    const auto& flags = candidate.parsedFlags();
    switch (filter.value()) {
    case RSSResolutionFilter::any:
        return true;
    case RSSResolutionFilter::p1080:
        return flags.resolution1080p || title.contains(u"1080p");
    case RSSResolutionFilter::p2160:
        return flags.resolution4K || title.contains(u"2160p");
    case RSSResolutionFilter::p720:
        return flags.resolution720p || title.contains(u"720p");
    }
    return true;
}

// Whether the first character of a token is "-" by itself. A "-" carrying a combining mark is another
// character, so such a token is a term to find, not a negation, and keeps its dash.
bool beginsWithDash(QStringView term)
{
    if (term.isEmpty() || term.front() != QLatin1Char('-'))
        return false;
    // No ASCII character combines with the one before it, so the dash stands alone and the
    // costlier boundary search is not needed.
    if (term.size() == 1 || term[1].unicode() < 0x80)
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, term);
    // For "-é" with a precomposed letter the first boundary is at 1, a real dash. For "-" followed
    // by U+0301 it is at 2, so the dash belongs to a larger character.
    return finder.toNextBoundary() == 1;
}

// Groups between commas are alternatives, and all tokens of a group must hold. With "alpha 1080p,
// beta -dub", the title "beta 05" fails the first group and passes the second, while "beta 05
// dubbed" fails both, since terms match inside words too.
bool passesInclude(QStringView expression, const Title& title)
{
    expression = expression.trimmed();
    if (expression.isEmpty())
        return true;
    bool sawGroup = false;
    bool anyGroupMatched = false;
    qsizetype start = 0;
    // A trailing comma leaves start == size, which gives one more, empty group; after the last
    // group start is size + 1 and the loop ends.
    while (start <= expression.size() && !anyGroupMatched) {
        qsizetype comma = expression.indexOf(QLatin1Char(','), start);
        if (comma < 0)
            comma = expression.size();
        const QStringView group = expression.mid(start, comma - start).trimmed();
        start = comma + 1;
        // forEachToken() answers true for an empty group, so without this skip a stray comma would
        // make the expression match every title.
        if (group.isEmpty())
            continue;
        sawGroup = true;
        anyGroupMatched = forEachToken(group, [&](QStringView token) {
            const LoweredToken lowered(token);
            const QStringView term = lowered.view;
            // A lone "-" has nothing to negate, so it is searched for as an ordinary term.
            if (term.size() >= 2 && beginsWithDash(term))
                return !title.containsView(term.mid(1));
            return title.containsView(term);
        });
    }
    // An expression of commas alone holds no group and restricts nothing, just like an empty one.
    return !sawGroup || anyGroupMatched;
}

bool passesExclude(QStringView list, const Title& title)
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
        // The visitor answers false at the first term found in the title, which stops the walk; a
        // walk cut short therefore means the item is excluded. An empty piece has no tokens and
        // excludes nothing.
        excluded = !forEachToken(piece, [&](QStringView token) {
            const LoweredToken lowered(token);
            QStringView term = lowered.view;
            // The dash is optional here, so "-cam" and "cam" mean the same. Only one is removed:
            // "--cam" looks for "-cam".
            if (beginsWithDash(term))
                term = term.mid(1);
            // A lone "-" is empty by now and would be found in every title, rejecting all items,
            // so it is passed over.
            return term.isEmpty() || !title.containsView(term);
        });
    }
    return !excluded;
}

} // namespace

// Seen keys given here arrive without ages. fromJson() sets the ages itself afterwards; otherwise
// the next markDownloaded() works them out.
RSSSubscriptionRule::RSSSubscriptionRule(QUuid id_, QString name_, QString feedURL_, bool isEnabled_,
    RSSResolutionFilter resolutionFilter_, bool requireHEVC_, bool requireMultiOrDualSub_, QString includeKeywords_,
    QString excludeKeywords_, QString destinationFolder_, bool streamReadyPriority_, QSet<QString> seenKeys_,
    std::optional<QDateTime> lastCheckedAt_, qint64 lastMatchedCount_, std::optional<QString> lastError_)
    : id(id_)
    , name(std::move(name_))
    , feedURL(std::move(feedURL_))
    , isEnabled(isEnabled_)
    , resolutionFilter(resolutionFilter_)
    , requireHEVC(requireHEVC_)
    , requireMultiOrDualSub(requireMultiOrDualSub_)
    , includeKeywords(std::move(includeKeywords_))
    , excludeKeywords(std::move(excludeKeywords_))
    , destinationFolder(std::move(destinationFolder_))
    , streamReadyPriority(streamReadyPriority_)
    , seenKeys(std::move(seenKeys_))
    , lastCheckedAt(std::move(lastCheckedAt_))
    , lastMatchedCount(lastMatchedCount_)
    , lastError(std::move(lastError_))
{ }

// isEnabled is not consulted, so a disabled rule still answers as if it were on.
bool RSSSubscriptionRule::matches(const RSSFeedCandidate& candidate, bool ignoreSeenHistory) const
{
    // Every test must pass and none has side effects, so their order does not change the answer. The
    // history is looked up last: hashing up to four long keys costs more than all the text tests, and
    // most items fail one of those first.
    const Title title(candidate);
    if (!passesResolution(resolutionFilter, candidate, title))
        return false;

    const auto& flags = candidate.parsedFlags();

    if (requireHEVC) {
        if (!flags.codecHEVC && !title.containsAny({u"hevc", u"x265", u"h265"}))
            return false;
    }

    if (requireMultiOrDualSub) {
        if (!flags.multiSubOrDualAudio && !title.containsAny({u"multi-sub", u"multisub", u"dual-audio", u"dual audio"}))
            return false;
    }

    if (!passesInclude(includeKeywords, title) || !passesExclude(excludeKeywords, title))
        return false;

    if (!ignoreSeenHistory && !seenKeys.isEmpty()) {
        // One shared key is enough to count the item as seen, even when its other keys are new.
        for (const QString& key : candidate.deduplicationKeys()) {
            if (seenKeys.contains(StoredTextBounds::seenKey(key)))
                return false;
        }
    }
    return true;
}

void RSSSubscriptionRule::markDownloaded(const RSSFeedCandidate& candidate)
{
    QStringList& ages = seenKeyAges.oldestFirst;
    // Keys given without their ages (a rule made whole) count as older than any taken from here on.
    if (ages.size() != seenKeys.size()) {
        QStringList unaged;
        const QSet<QString> aged(ages.cbegin(), ages.cend());
        for (const QString& key : std::as_const(seenKeys)) {
            // Collects the keys that have no recorded age. seenKeys is public and can be changed
            // without oldestFirst, so the two lists are brought together again here.
            if (!aged.contains(key))
                unaged.append(key);
        }
        // QSet iterates in no dependable order; sorting makes the choice of keys to drop
        // repeatable.
        std::sort(unaged.begin(), unaged.end());
        // Ages of keys no longer in seenKeys go as well. With seenKeys {a, b, c} and ages [c, x],
        // unaged is [a, b], x is removed, and the joined list is [a, b, c].
        ages.removeIf([this](const QString& key) { return !seenKeys.contains(key); });
        ages = unaged + ages;
    }
    for (const QString& key : candidate.deduplicationKeys()) {
        const QString stored = StoredTextBounds::seenKey(key);
        // A key already known keeps its place, so marking an item again does not make its keys
        // younger.
        if (!seenKeys.contains(stored)) {
            seenKeys.insert(stored);
            ages.append(stored);
        }
    }
    // A feed carrying many keys raises the bound, because dropping the key of an item still in the
    // feed would let that item match again. If the two bounds were 100 and 500, a feed with 30
    // keys would keep 100, one with 300 would keep 300, and one with 900 would keep 500.
    const qsizetype keep = std::min(
        std::max(StoredTextBounds::maxSeenKeys, seenKeyAges.feedKeysAtLastFetch), StoredTextBounds::hardMaxSeenKeys);
    if (ages.size() > keep) {
        const qsizetype drop = ages.size() - keep;
        // The set is trimmed while the ages still name the keys to drop; removing them from the
        // list first would lose that information.
        for (qsizetype i = 0; i < drop; ++i)
            seenKeys.remove(ages.at(i));
        ages.remove(0, drop);
    }
}

// Keys shared by several items are counted once per item, so the count can only err upwards. It is
// not written to JSON and is 0 for a loaded rule until this is called. Nothing is dropped here;
// the new count takes effect at the next markDownloaded().
void RSSSubscriptionRule::noteFeedItems(const QList<RSSFeedCandidate>& items)
{
    qsizetype keys = 0;
    for (const RSSFeedCandidate& item : items)
        keys += item.deduplicationKeys().size();
    seenKeyAges.feedKeysAtLastFetch = keys;
}

QString RSSSubscriptionRule::hostLabel() const
{
    const QUrl url(feedURL);
    // An address typed without a scheme parses as a path with no host, and is then shown as it
    // stands.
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
    // Only the start of the text is looked at, so an expression that already begins with a dash
    // does not get a second one.
    if (!exclude.isEmpty())
        pills.append(exclude.startsWith(QLatin1Char('-')) ? exclude : QLatin1Char('-') + exclude);
    return pills;
}

QJsonObject RSSSubscriptionRule::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), json::fromUuid(id));
    object.insert(QStringLiteral("name"), StoredTextBounds::clipped(name, StoredTextBounds::maxNameChars));
    object.insert(QStringLiteral("feedURL"), feedURL);
    object.insert(QStringLiteral("isEnabled"), isEnabled);
    object.insert(QStringLiteral("resolutionFilter"), resolutionFilter.toJson());
    object.insert(QStringLiteral("requireHEVC"), requireHEVC);
    object.insert(QStringLiteral("requireMultiOrDualSub"), requireMultiOrDualSub);
    object.insert(QStringLiteral("includeKeywords"), includeKeywords);
    object.insert(QStringLiteral("excludeKeywords"), excludeKeywords);
    object.insert(QStringLiteral("destinationFolder"), destinationFolder);
    object.insert(QStringLiteral("streamReadyPriority"), streamReadyPriority);
    // Oldest first, so that the next start knows which to drop first; keys without an age sorted ahead
    // of them, so that storing an unchanged rule writes the same bytes.
    QStringList keys;
    keys.reserve(seenKeys.size());
    QSet<QString> aged;
    for (const QString& key : seenKeyAges.oldestFirst) {
        // The aged set filters out repeated entries, while the test against seenKeys filters out
        // stale ones.
        if (seenKeys.contains(key) && !aged.contains(key)) {
            aged.insert(key);
            keys.append(key);
        }
    }
    // aged holds only members of seenKeys, so a difference in size means that some keys have no
    // recorded age. With seenKeys {a, b, c} and ages [c, x, c], the loop gives [c] and the stored
    // list becomes [a, b, c].
    if (aged.size() != seenKeys.size()) {
        QStringList unaged;
        for (const QString& key : seenKeys) {
            if (!aged.contains(key))
                unaged.append(key);
        }
        std::sort(unaged.begin(), unaged.end());
        keys = unaged + keys;
    }
    object.insert(QStringLiteral("seenKeys"), json::fromStringList(keys));
    json::putOptional(object, QStringLiteral("lastCheckedAt"), lastCheckedAt);
    object.insert(QStringLiteral("lastMatchedCount"), lastMatchedCount);
    // Without an error the key is left out, which fromJson() reads back as no error.
    if (lastError)
        object.insert(
            QStringLiteral("lastError"), StoredTextBounds::clipped(*lastError, StoredTextBounds::maxErrorChars));
    return object;
}

RSSSubscriptionRule RSSSubscriptionRule::fromJson(const QJsonObject& object)
{
    const auto filterIt = object.constFind(QStringLiteral("resolutionFilter"));
    // Checked here so that a null gets the same message as a missing key;
    // RSSResolutionFilter::fromJson() would report it as not being a string.
    if (filterIt == object.constEnd() || filterIt->isNull())
        throw JsonDecodingError(
            QStringLiteral("The data couldn’t be read because it is missing the value for “resolutionFilter”."));
    const QStringList keys = json::requireStringList(object, QStringLiteral("seenKeys"));
    RSSSubscriptionRule rule(json::requireUuid(object, QStringLiteral("id")),
        json::requireString(object, QStringLiteral("name")), json::requireString(object, QStringLiteral("feedURL")),
        json::requireBool(object, QStringLiteral("isEnabled")), RSSResolutionFilter::fromJson(*filterIt),
        json::requireBool(object, QStringLiteral("requireHEVC")),
        json::requireBool(object, QStringLiteral("requireMultiOrDualSub")),
        json::requireString(object, QStringLiteral("includeKeywords")),
        json::requireString(object, QStringLiteral("excludeKeywords")),
        json::requireString(object, QStringLiteral("destinationFolder")),
        json::requireBool(object, QStringLiteral("streamReadyPriority")), QSet<QString>(keys.cbegin(), keys.cend()),
        json::optionalDate(object, QStringLiteral("lastCheckedAt")),
        json::requireInt64(object, QStringLiteral("lastMatchedCount")),
        json::optionalString(object, QStringLiteral("lastError")));
    // The stored order is the order of age. The set given to the constructor has lost it, so it is
    // restored from the list.
    rule.seenKeyAges.oldestFirst = keys;
    return rule;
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
        // Checked before toObject(), which would turn a wrong value into an empty object and blame
        // a missing key.
        if (!value.isObject())
            throw JsonDecodingError(QStringLiteral("A stored rule is not an object."));
        rules.append(fromJson(value.toObject()));
    }
    return rules;
}

} // namespace fernwake
