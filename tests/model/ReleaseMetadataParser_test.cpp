/*
 * Runs release names through ReleaseMetadataParser::parse() and compares the whole resulting
 * record, so a field filled by mistake fails as surely as a missing one. Each table row is a Case;
 * expectCases() turns it into a record through expected(), and PrintTo() shows both sides on a
 * mismatch. Input that a C string cannot hold, very long input and parallel calls are tested
 * outside the tables.
 */
#include "model/ReleaseMetadataParser.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace fernwake;

namespace fernwake {
// GoogleTest finds this overload through the namespace of the argument, so it has to sit in
// fernwake and not in the unnamed namespace below. An unset optional prints as a bare hyphen and
// an empty one as a pair of quotes, which keeps the two apart.
void PrintTo(const ParsedReleaseTitle& r, std::ostream* os)
{
    const auto opt = [](const std::optional<QString>& s) {
        return s ? "\"" + s->toStdString() + "\"" : std::string("-");
    };
    *os << "{raw \"" << r.rawName.toStdString() << "\", display \"" << r.displayTitle.toStdString() << "\", alt "
        << opt(r.alternateTitle) << ", group " << opt(r.releaseGroup) << ", marker " << opt(r.seasonEpisode) << ", res "
        << opt(r.resolution) << ", codec " << opt(r.codec) << ", source " << opt(r.sourceQuality) << ", badges ["
        << r.audioSubBadges.join(',').toStdString() << "], video " << r.isLikelyVideo << "}";
}
} // namespace fernwake

namespace {

// Designated initializers must follow the declaration order, so a row names display before group
// and group before marker. A null pointer means that the field is expected to be absent, and the
// defaults describe a name without tags that is not likely video.
struct Case {
    const char* input;
    const char* display;
    const char* alternate = nullptr;
    const char* group = nullptr;
    const char* marker = nullptr;
    const char* resolution = nullptr;
    const char* codec = nullptr;
    const char* source = nullptr;
    std::vector<const char*> badges = {};
    bool video = false;
};

std::optional<QString> opt(const char* text)
{
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

// The raw name is expected trimmed but otherwise untouched, so rows with outer blanks test that
// too.
ParsedReleaseTitle expected(const Case& c)
{
    QStringList badges;
    for (const char* badge : c.badges)
        badges.append(QString::fromUtf8(badge));
    return ParsedReleaseTitle{QString::fromUtf8(c.input).trimmed(), QString::fromUtf8(c.display), opt(c.alternate),
        opt(c.group), opt(c.marker), opt(c.resolution), opt(c.codec), opt(c.source), badges, c.video};
}

void expectCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(ReleaseMetadataParser::parse(QString::fromUtf8(c.input)), expected(c)) << "input: " << c.input;
}

} // namespace

TEST(ReleaseMetadataParser, EmptyInputGivesPlaceholderWithInputAsPassed)
{
    // Blank input keeps its blanks in the raw name, while other input is trimmed, so these cases
    // do not fit expected().
    for (const QString& input : {QString(), QStringLiteral(""), QStringLiteral(" \t\n\r\u00A0\u2028 ")}) {
        const ParsedReleaseTitle r = ReleaseMetadataParser::parse(input);
        EXPECT_EQ(
            r, (ParsedReleaseTitle{input, QStringLiteral("Untitled Transfer"), {}, {}, {}, {}, {}, {}, {}, false}));
    }
}

TEST(ReleaseMetadataParser, AnimeEpisodes)
{
    // Episode numbers are written with at least two digits: 05v2 gives E05, 007 gives E07 and 123
    // gives E123. In S2 - 05 the season wins and the marker is S02. The version suffix and an
    // eight-character bracket tag such as ABCD1234 appear in no field but the raw name.
    expectCases({
        {.input = "[Grp] Some Show - 05 (1080p) [ABCD1234].mkv",
            .display = "Some Show",
            .group = "Grp",
            .marker = "E05",
            .resolution = "1080p",
            .video = true},
        {.input = "[Grp] Some Show - 05v2 [1080p].mkv",
            .display = "Some Show",
            .group = "Grp",
            .marker = "E05",
            .resolution = "1080p",
            .video = true},
        {.input = "  [SubsPlease] Jujutsu Kaisen - 24 (720p) [0A1B2C3D].mkv\n",
            .display = "Jujutsu Kaisen",
            .group = "SubsPlease",
            .marker = "E24",
            .resolution = "720p",
            .video = true},
        {.input = "[Erai-raws] One Piece - 123 [1080p][Multiple Subtitle].mkv",
            .display = "One Piece",
            .group = "Erai-raws",
            .marker = "E123",
            .resolution = "1080p",
            .video = true},
        {.input = "[Grp] Some Show S2 - 05 [1080p][Dual-Audio][Multi-Sub][EAC3]",
            .display = "Some Show",
            .group = "Grp",
            .marker = "S02",
            .resolution = "1080p",
            .badges = {"Dual-Audio", "Multi-Sub", "DD+"},
            .video = true},
        {.input = "[Grp] Show - 007 (BD 1080p HEVC FLAC) [Dual Audio].mkv",
            .display = "Show",
            .group = "Grp",
            .marker = "E07",
            .resolution = "1080p",
            .codec = "HEVC",
            .source = "Blu-ray",
            .badges = {"Dual-Audio", "FLAC"},
            .video = true},
        // A four-digit number is not an episode, and stays.
        {.input = "Show - 1000 [1080p]", .display = "Show - 1000", .resolution = "1080p", .video = true},
    });
}

TEST(ReleaseMetadataParser, SceneEpisodesAndSeasonPacks)
{
    // A combined marker keeps its digits and is put in upper case, so S1E5 stays S1E5 and s03e10
    // becomes S03E10. A season alone is written anew with two digits: Season 2 gives S02. The
    // title ends before a short marker or the resolution, but a season spelled out as a word stays
    // in it unless it stands in parentheses. DDP5.1 gives no badge, unlike EAC3.
    expectCases({
        {.input = "Some.Show.S01E05.1080p.WEB-DL.DDP5.1.H.264-GRP",
            .display = "Some Show",
            .group = "GRP",
            .marker = "S01E05",
            .resolution = "1080p",
            .codec = "H.264",
            .source = "WEB-DL",
            .video = true},
        {.input = "Show.Name.S02.1080p.BluRay.x265-GRP",
            .display = "Show Name",
            .group = "GRP",
            .marker = "S02",
            .resolution = "1080p",
            .codec = "HEVC",
            .source = "Blu-ray",
            .video = true},
        {.input = "Some_Show_Season_2_720p_x265_10bit",
            .display = "Some Show Season 2",
            .marker = "S02",
            .resolution = "720p",
            .codec = "HEVC 10-bit",
            .video = true},
        {.input = "show.name.s03e10.720p.hdtv.x264-grp",
            .display = "show name",
            .group = "grp",
            .marker = "S03E10",
            .resolution = "720p",
            .codec = "H.264",
            .source = "HDTV",
            .video = true},
        {.input = "Show.S1E5.480p.WEBRip.AAC-Grp.mp4",
            .display = "Show",
            .group = "Grp",
            .marker = "S1E5",
            .resolution = "480p",
            .source = "WEBRip",
            .video = true},
        {.input = "Show Name (Season 1) 1080p",
            .display = "Show Name",
            .marker = "S01",
            .resolution = "1080p",
            .video = true},
        {.input = "Show Name Season 03 Complete 720p",
            .display = "Show Name Season 03 Complete",
            .marker = "S03",
            .resolution = "720p",
            .video = true},
        {.input = "Show.Name.S01.COMPLETE.1440p.AMZN.WEB-DL.DDP5.1.Atmos.HDR10+.HEVC-GRP",
            .display = "Show Name",
            .group = "GRP",
            .marker = "S01",
            .resolution = "1440p",
            .codec = "HEVC",
            .source = "WEB-DL",
            .badges = {"Atmos", "HDR"},
            .video = true},
        // A season marker alone makes a name likely video.
        {.input = "Show S05", .display = "Show", .marker = "S05", .video = true},
    });
}

TEST(ReleaseMetadataParser, FilmsWithYearsAndAlternateTitles)
{
    // A year in parentheses is dropped, a bare one stays. The last pair of parentheses gives the
    // alternate title: of (The Movie) (Extended Edition) the second is taken out and the first
    // stays in the display title. If that pair holds quality tags, as (BD Remux) does, it is
    // removed and no alternate is set. 2160p is reported as 4K and cuts the title, while a literal
    // 4K stays in it.
    expectCases({
        {.input = "Movie Name (2019) (Directors Cut) 2160p HDR",
            .display = "Movie Name",
            .alternate = "Directors Cut",
            .resolution = "4K",
            .video = true},
        {.input = "Some Show (2019) (The Movie) (Extended Edition) 1080p",
            .display = "Some Show (The Movie)",
            .alternate = "Extended Edition",
            .resolution = "1080p",
            .video = true},
        {.input = "Movie.Title.2019.2160p.UHD.BluRay.x265.10bit.HDR.DV.Atmos-GRP.mkv",
            .display = "Movie Title 2019",
            .group = "GRP",
            .resolution = "4K",
            .codec = "HEVC 10-bit",
            .source = "Blu-ray",
            .badges = {"Atmos", "HDR"},
            .video = true},
        {.input = "Film (Abc) ( 1999 ) (BD Remux) 4K",
            .display = "Film (Abc) 4K",
            .resolution = "4K",
            .source = "Blu-ray",
            .video = true},
        {.input = "Film 2021 1080p AV1 Hi10P Dolby Vision E-AC-3",
            .display = "Film 2021",
            .resolution = "1080p",
            .codec = "AV1 10-bit",
            .badges = {"DD+", "HDR"},
            .video = true},
        {.input = "Film 4K-Ultra", .display = "Film 4K", .group = "Ultra", .resolution = "4K", .video = true},
        // Only hdr10, dolby vision or dv count as HDR; a bare 10bit flag makes no codec.
        {.input = "Film.HDR.10bit", .display = "Film HDR 10bit"},
    });
}

TEST(ReleaseMetadataParser, ExtensionsAndSeparators)
{
    // Dots and underscores turn into blanks when the name has fewer than two blanks: One
    // Space_here.too is split, Has Two Spaces_here.and.there is kept. A non-video extension also
    // keeps them. Where stripping would leave nothing, as for .mkv or three dots, the input itself
    // serves as title.
    expectCases({
        {.input = "distro-24.04-desktop-amd64.iso", .display = "distro-24.04-desktop-amd64.iso"},
        // Parenthesised parts are still taken out of a non-video name.
        {.input = "Ubuntu 24.04 Desktop (amd64).iso", .display = "Ubuntu 24.04 Desktop .iso", .alternate = "amd64"},
        {.input = "A.B.C", .display = "A B C"},
        {.input = "Album 2020 FLAC", .display = "Album 2020 FLAC", .badges = {"FLAC"}, .video = true},
        // A non-video extension wins over every quality tag and keeps the name as it is.
        {.input = "Show.S01E01.720p.HDTV.x264-GRP.rar",
            .display = "Show.S01E01.720p.HDTV.x264-GRP.rar",
            .marker = "S01E01",
            .resolution = "720p",
            .codec = "H.264",
            .source = "HDTV"},
        {.input = "Home Video.MKV", .display = "Home Video", .video = true},
        {.input = "clip.webm", .display = "clip", .video = true},
        // The extension is taken from the last path component only.
        {.input = "Show.mkv/extras", .display = "Show mkv/extras"},
        {.input = "Season.Pack/Show.S01E02.mkv", .display = "Season Pack/Show", .marker = "S01E02", .video = true},
        {.input = ".mkv", .display = ".mkv", .video = true},
        {.input = "...", .display = "..."},
        {.input = "Has Two Spaces_here.and.there", .display = "Has Two Spaces_here.and.there"},
        {.input = "One Space_here.too", .display = "One Space here too"},
        {.input = "\u00B7 Some Show \u00B7 -_", .display = "Some Show"},
    });
}

TEST(ReleaseMetadataParser, GroupsAreTakenOnlyWhereTheyAreGroups)
{
    // A closed leading bracket leaves the title in any case, but it sets a group just when it
    // holds 1 to 24 characters and no quality tag. A tail after a hyphen counts as a group in
    // names with a quality tag, so Show Name-GRP keeps its tail; SUBS and 10bit are not taken. If
    // the bracket is the whole name, it is the group and the title falls back to the full text.
    expectCases({
        {.input = "[ABCDEFGHIJKLMNOPQRSTUVWX] Show Name 720p",
            .display = "Show Name",
            .group = "ABCDEFGHIJKLMNOPQRSTUVWX",
            .resolution = "720p",
            .video = true},
        {.input = "[ABCDEFGHIJKLMNOPQRSTUVWXY] Show Name 720p",
            .display = "Show Name",
            .resolution = "720p",
            .video = true},
        // 24 user-perceived characters of two code units each are still short enough.
        {.input = "[e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                  "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301] Show",
            .display = "Show",
            .group = "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                     "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"},
        {.input = "[1080p] Show Name", .display = "Show Name", .resolution = "1080p", .video = true},
        {.input = "[ Grp\t]   Show", .display = "Show", .group = "Grp"},
        {.input = "[] Show", .display = "Show"},
        {.input = "[Grp]", .display = "[Grp]", .group = "Grp"},
        {.input = "[Unclosed Show 720p", .display = "[Unclosed Show", .resolution = "720p", .video = true},
        {.input = "Show Name 1080p-SUBS", .display = "Show Name", .resolution = "1080p", .video = true},
        {.input = "Show Name x264-10bit", .display = "Show Name", .codec = "H.264 10-bit", .video = true},
        {.input = "Show Name-GRP", .display = "Show Name-GRP"},
        // Fifteen characters are too long for a trailing group.
        {.input = "Show Name 720p-ABCDEFGHIJKLMNO", .display = "Show Name", .resolution = "720p", .video = true},
    });
}

TEST(ReleaseMetadataParser, HostileAndOddText)
{
    // The leading bracket ends at the first closing one, so [[[]]] gives the group [[ and leaves
    // ]] as title. A season marker is rebuilt from its number, which fails for the Arabic digit,
    // though the title is still cut there. The season and episode form is copied as text and so
    // survives.
    expectCases({
        {.input = "-", .display = "-"},
        {.input = "()", .display = "()"},
        {.input = "((((", .display = "(((("},
        {.input = "[[[]]]", .display = "]]", .group = "[["},
        {.input = "Show\n\nName 720p", .display = "Show Name", .resolution = "720p", .video = true},
        // Unicode digits satisfy the patterns but are no number: the marker is then absent.
        {.input = "Show S\u0661 Name", .display = "Show"},
        {.input = "Show S\u0661E\u0665 x", .display = "Show", .marker = "S\u0661E\u0665", .video = true},
        // ICU line terminators end ".": the tail cut needs the rest of the line to reach the end.
        {.input = "Show 1080p\u2028Tail", .display = "Show 1080p\u2028Tail", .resolution = "1080p", .video = true},
    });

    // A NUL would end the C string of a table row, so this name is built as a QString. It must
    // pass through into the title; chopped(4) takes off just .mkv.
    const QString withNul = QStringLiteral("Show ") + QChar(0) + QStringLiteral(" Name.mkv");
    EXPECT_EQ(ReleaseMetadataParser::parse(withNul).displayTitle, withNul.chopped(4));

    // A lone surrogate is read as U+FFFD.
    const QChar lone[] = {u'S', u'h', u'o', u'w', QChar(0xD800), u' ', u'7', u'2', u'0', u'p'};
    // The array has no terminator, hence the explicit length of 10. Both the raw name and the
    // title must show the replacement character.
    const ParsedReleaseTitle r = ReleaseMetadataParser::parse(QString(lone, 10));
    EXPECT_EQ(r.rawName, QStringLiteral("Show\uFFFD 720p"));
    EXPECT_EQ(r.displayTitle, QStringLiteral("Show\uFFFD"));

    // Long runs that would make a backtracking pattern quadratic stay quick.
    for (const QString& huge : {QStringLiteral("a") + QString(200000, u' ') + QStringLiteral("b"),
             QStringLiteral("a") + QStringLiteral(" S1").repeated(50000) + QStringLiteral("\nb"),
             QStringLiteral("(x)").repeated(50000), QStringLiteral("[a] - 01").repeated(30000),
             QStringLiteral("[").repeated(100000) + QStringLiteral("]") + QStringLiteral("[").repeated(100000),
             QStringLiteral("(").repeated(200000), QStringLiteral("x Dual\nAudio ").repeated(30000),
             QStringLiteral("Season").repeated(20000) + QString(100000, u' '),
             QStringLiteral(" - 01").repeated(20000) + QString(100000, u'\n') + QStringLiteral("x")}) {
        // Over 200000 characters a quadratic pattern would take some 4 * 10^10 steps. No time is
        // measured, so such a pattern shows as a test that hardly ends; the check itself asks just
        // for some title.
        const ParsedReleaseTitle parsed = ReleaseMetadataParser::parse(huge);
        EXPECT_FALSE(parsed.displayTitle.isEmpty());
    }
}

TEST(ReleaseMetadataParser, ConcurrentCallsAgreeWithSequentialOnes)
{
    const QStringList names = {QStringLiteral("[Grp] Some Show - 05 (1080p) [ABCD1234].mkv"),
        QStringLiteral("Show.Name.S02.1080p.BluRay.x265-GRP"),
        QStringLiteral("Movie Name (2019) (Directors Cut) 2160p HDR"),
        QStringLiteral("distro-24.04-desktop-amd64.iso")};
    // Filled before the threads start and just read afterwards, so they can share it without a
    // lock.
    std::vector<ParsedReleaseTitle> reference;
    for (const QString& name : names)
        reference.push_back(ReleaseMetadataParser::parse(name));

    // Thread t writes element t alone, and the counters are read after join(), so neither a lock
    // nor an atomic is needed.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // Adding t shifts the threads against each other: at i = 0 they take names 0, 1, 2
                // and 3, so different inputs can be in the parser at the same time.
                const int k = (i + t) % names.size();
                if (!(ReleaseMetadataParser::parse(names[k]) == reference[k]))
                    ++mismatches[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}
