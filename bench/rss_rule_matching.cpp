// Matches 10,000 feed items against 200 subscription rules (every item against every rule), the work
// of one sync pass over many subscriptions. Goal: the whole pass under 200 ms.

#include "rss/RSSFeedCandidate.h"
#include "rss/RSSSubscriptionRule.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <random>

using namespace fernwake;

namespace {

// Builds a feed list from a fixed seed, derives rules from that list, and times every rule against
// every item. The items come first because makeRules marks some of them as downloaded in the
// rules' histories. Both loop orders share one templated benchmark, which prepares its data
// outside the timed loop. One pass makes 10,000 * 200 = 2,000,000 calls to matches, so a 200 ms
// pass leaves about 100 ns per call.
constexpr int kItems = 10000;
constexpr int kRules = 200;

// Item titles and rule keywords both draw from this table, so the rules look for names that do
// occur. Adding or reordering entries changes what the fixed seeds pick, and so the accepted
// count.
const char* const kShows[] = {
    "Frieren",
    "One Piece",
    "Blue Box",
    "Solo Leveling",
    "The Apothecary Diaries",
    "Dan Da Dan",
    "Spy x Family",
    "Jujutsu Kaisen",
    "Chainsaw Man",
    "Oshi no Ko",
    "Mushoku Tensei",
    "Vinland Saga",
    "Bocchi the Rock",
    "Made in Abyss",
    "Dungeon Meshi",
    "Kaiju No 8",
    "Wind Breaker",
    "Re Zero",
    "Ubuntu 24.04 Desktop amd64",
    "Debian 12.5 arm64 netinst",
    "Big Buck Bunny",
    "Sintel",
};
const char* const kGroups[] = {"SubsPlease", "Erai-raws", "EMBER", "ASW", "Judas", "DKB", "Yameii", "ToonsHub"};
const char* const kQualities[] = {
    "1080p", "720p", "2160p", "480p", "1080p HEVC x265 10-bit", "1080p WEB-DL AAC", "720p x264", "4K HDR HEVC"};
const char* const kExtras[] = {"", "Multi-Sub", "Dual-Audio", "ENG-SUB", "RAW", "Batch", "CAM", ""};

QList<RSSFeedCandidate> makeItems()
{
    // The standard fixes mt19937's output for a given seed, so each run gets the same titles. Each
    // pick has its own statement, which also fixes the order of the draws; an added draw would
    // shift all later ones.
    std::mt19937 random(42);
    QList<RSSFeedCandidate> items;
    items.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        const char* show = kShows[random() % std::size(kShows)];
        const char* group = kGroups[random() % std::size(kGroups)];
        const char* quality = kQualities[random() % std::size(kQualities)];
        const char* extra = kExtras[random() % std::size(kExtras)];
        const int episode = 1 + int(random() % 24);
        // The two-string arg calls fill two markers at once and the others fill the lowest one
        // left, so the chain must follow the marker numbers. Item 42 as episode 5 could read
        // "[ASW] Sintel - S01E05 (720p) RAW [0000002a].mkv".
        const QString title = QStringLiteral("[%1] %2 - S01E%3 (%4) %5 [%6].mkv")
                                  .arg(QString::fromLatin1(group), QString::fromLatin1(show))
                                  .arg(episode, 2, 10, QLatin1Char('0'))
                                  .arg(QString::fromLatin1(quality), QString::fromLatin1(extra))
                                  .arg(i, 8, 16, QLatin1Char('0'));
        // The index stays below 2^20, so it fits under the shifted random bits and makes every
        // hash distinct. The cast comes before the shift so that the 52-bit result is not cut off;
        // zeros pad it to 40 hex digits.
        const QString hash = QStringLiteral("%1").arg(quint64(random()) << 20 | quint64(i), 40, 16, QLatin1Char('0'));
        items.append(RSSFeedCandidate(QStringLiteral("https://nyaa.example/view/%1").arg(i), title,
            QStringLiteral("https://nyaa.example/download/%1.torrent").arg(i), hash,
            QStringLiteral("Mon, 01 Jan 2024 00:00:00 GMT"), qint64(1) << 30, QStringLiteral("Nyaa"), false));
    }
    return items;
}

// The list must hold at least kItems entries, because the history picks index by that constant and
// not by the list's size.
QList<RSSSubscriptionRule> makeRules(const QList<RSSFeedCandidate>& items)
{
    std::mt19937 random(7);
    QList<RSSSubscriptionRule> rules;
    rules.reserve(kRules);
    for (int i = 0; i < kRules; ++i) {
        const QString show = QString::fromLatin1(kShows[random() % std::size(kShows)]).toLower();
        const QString other = QString::fromLatin1(kShows[random() % std::size(kShows)]).toLower();
        QString include;
        // Five keyword shapes take turns, 40 rules each. With "one piece" and "sintel" drawn, case
        // 1 gives "one piece 1080p, sintel 720p". Both names are drawn in every case, so the shape
        // does not affect later draws.
        switch (i % 5) {
        case 0:
            include = show;
            break;
        case 1:
            include = show + QStringLiteral(" 1080p, ") + other + QStringLiteral(" 720p");
            break;
        case 2:
            include = show + QStringLiteral(" -raw -batch");
            break;
        case 3:
            include = QString();
            break;
        case 4:
            // Keeps only the first word, with stray spaces around the terms: "one piece" becomes "
            // one s01 ".
            include = QStringLiteral("  ") + show.section(QLatin1Char(' '), 0, 0) + QStringLiteral(" s01 ");
            break;
        }
        const QString exclude = (i % 3 == 0) ? QStringLiteral("-480p -CAM")
            : (i % 3 == 1)                   ? QStringLiteral("batch, raw")
                                             : QString();
        // The cycles of 5, 3 and 4 share no factor, so any 60 consecutive rules cover every mix of
        // include shape, exclude shape and filter. allCases() must have at least four entries.
        const RSSResolutionFilter filter = RSSResolutionFilter::allCases()[i % 4];
        RSSSubscriptionRule rule(QUuid::createUuid(), QStringLiteral("Rule %1").arg(i),
            QStringLiteral("https://nyaa.example/?page=rss"), true, filter, i % 7 == 0, i % 11 == 0, include, exclude,
            QStringLiteral("/downloads"), true, {}, std::nullopt, 0, std::nullopt);
        // A history: most rules have taken a few dozen items already.
        const int taken = int(random() % 60);
        // Draws 0 to 59 items with repeats possible, so the same item can be marked twice. This
        // has to precede the append, which stores a copy of the rule.
        for (int k = 0; k < taken; ++k)
            rule.markDownloaded(items[int(random() % kItems)]);
        rules.append(rule);
    }
    return rules;
}

// Rule by rule over all items (as syncs run, but over a far larger list than one feed, so the items no
// longer stay in cache), or item by item over all rules (each item stays in cache while every rule
// reads it).
template <bool RulesOuter>
void BM_MatchItemsAgainstRules(benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count; the
    // lists are then rebuilt, outside the measured time.
    const QList<RSSFeedCandidate> items = makeItems();
    const QList<RSSSubscriptionRule> rules = makeRules(items);
    qint64 accepted = 0;
    double bestMs = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Reset on each pass, so the reported count belongs to one pass and does not grow with the
        // iterations.
        accepted = 0;
        if constexpr (RulesOuter) {
            for (const RSSSubscriptionRule& rule : rules) {
                for (const RSSFeedCandidate& item : items)
                    accepted += rule.matches(item, false) ? 1 : 0;
            }
        } else {
            for (const RSSFeedCandidate& item : items) {
                for (const RSSSubscriptionRule& rule : rules)
                    accepted += rule.matches(item, false) ? 1 : 0;
            }
        }
        // Forces the sum to be complete before the clock is read, so the compiler cannot drop the
        // matching of a pass whose count is later overwritten.
        benchmark::DoNotOptimize(accepted);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        bestMs = std::min(bestMs, ms);
    }
    state.counters["accepted"] = double(accepted);
    // The value is the work of one iteration; the flag scales it by the iteration count and
    // divides by the measured time. Passes of 200 ms would show 10,000,000 per second.
    state.counters["matches_per_s"] =
        benchmark::Counter(double(kItems) * kRules, benchmark::Counter::kIsIterationInvariantRate);
    // The goal is only printed next to the best pass; the exit code does not depend on it.
    std::printf("rss_rule_matching order=%s items=%d rules=%d accepted=%lld best_ms=%.1f goal_ms=200\n",
        RulesOuter ? "rule-by-rule" : "item-by-item", kItems, kRules, static_cast<long long>(accepted), bestMs);
}
// The minimum time is in seconds: at 200 ms a pass, about ten passes feed the best figure.
BENCHMARK_TEMPLATE(BM_MatchItemsAgainstRules, true)
    ->Name("BM_MatchRuleByRule")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_MatchItemsAgainstRules, false)
    ->Name("BM_MatchItemByItem")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Removes the flags the library recognises from argc and argv, and must run before the
    // benchmarks so that filters and output options apply.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
