#include <gtest/gtest.h>

#include <QString>

#include "keys/fuzzy_matcher.h"

namespace {

struct KnownScore {
    const char8_t* a;
    const char8_t* b;
    int score;
};

// Scores of the standard implementation (Debian's python3-fuzzywuzzy 0.18 on
// python3-levenshtein 0.12), written by make_fuzzy_table.py beside this file:
// fuzz.WRatio(a, b, full_process=False) on texts already lower-cased. That is what the location
// search does: it lower-cases both texts and nothing else (no punctuation removal, no ASCII-only
// filter, no trimming).
const KnownScore knownScores[] = {
    {u8"", u8"", 0},
    {u8"", u8"germany", 0},
    {u8"fin", u8"", 0},
    {u8"finland", u8"finland", 100},
    {u8"germany 17 frankfurt", u8"germany 17 frankfurt", 100},
    {u8"a", u8"a", 100},
    {u8"a", u8"b", 0},
    {u8"f", u8"finland", 90},
    {u8"z", u8"finland", 0},
    {u8"g", u8"germany 17 frankfurt", 60},
    {u8"n", u8"netherlands 3 amsterdam", 60},
    {u8"fin", u8"germany", 30},
    {u8"fin", u8"austria", 30},
    {u8"fin", u8"finland", 90},
    {u8"fin", u8"finland 2 helsinki", 90},
    {u8"ger", u8"germany 17 frankfurt", 90},
    {u8"germ", u8"germany 17 frankfurt", 90},
    {u8"frankfurt", u8"germany 17 frankfurt", 90},
    {u8"frankfurt germany", u8"germany 17 frankfurt", 95},
    {u8"17", u8"germany 17 frankfurt", 60},
    {u8"usa", u8"usa 5 new york", 90},
    {u8"new york", u8"usa 5 new york", 90},
    {u8"helsnki", u8"finland 2 helsinki", 77},
    {u8"finalnd", u8"finland", 86},
    {u8"swden", u8"sweden 4 stockholm", 72},
    {u8"united kingdom", u8"united kingdom 1 london", 90},
    {u8"kingdom united", u8"united kingdom 1 london", 86},
    {u8"hong kong", u8"hong kong 2", 95},
    {u8"amsterdam", u8"netherlands 3 amsterdam", 90},
    {u8"new york usa", u8"usa new york", 95},
    {u8"york new", u8"new york", 95},
    {u8"germany frankfurt", u8"frankfurt germany", 95},
    {u8"x", u8"germany 17 frankfurt am main premium fast", 0},
    {u8"de", u8"germany 17 frankfurt am main premium fast", 30},
    {u8"fra", u8"germany 17 frankfurt am main premium fast streaming", 60},
    {u8"premium", u8"germany 17 frankfurt am main premium fast streaming 10 gbit", 60},
    {u8"germany 17 frankfurt am main premium fast streaming 10 gbit", u8"main", 60},
    {u8"germany 17 frankfurt am main premium fast streaming 10 gbit ipv6 only backup",
     u8"backup node: germany 17 frankfurt am main premium fast streaming 10 gbit ipv6 only, then "
     u8"germany 18 frankfurt am main standard slow 1 gbit ipv4 and ipv6 for everyone",
     86},
    {u8"fast fast fast", u8"fast", 90},
    {u8"fast", u8"fast fast server", 90},
    {u8"de de", u8"de 1 de 2", 86},
    {u8"a a a a", u8"a", 90},
    {u8"1 1 2", u8"2 1", 86},
    {u8"abcd", u8"xxabxxcdxx", 57},
    {u8"ab", u8"ba ab b a", 90},
    {u8"aab", u8"abaabba", 90},
    {u8"lond", u8"london ldn", 90},
    {u8" ", u8"a", 95},
    {u8"  ", u8"  ", 100},
    {u8"fin ", u8"finland", 86},
    {u8" fin", u8"finland", 86},
    {u8"u.s.a.", u8"usa 5 new york", 45},
    {u8"sao-paulo", u8"brazil 1 são paulo", 70},
    {u8"мос", u8"россия 1 москва", 90},
    {u8"москва", u8"россия 1 москва", 90},
    {u8"são", u8"brazil 1 são paulo", 90},
    {u8"zurich", u8"switzerland 2 zürich", 75},
    {u8"zürich", u8"switzerland 2 zürich", 90},
    {u8"東京", u8"japan 3 東京", 90},
    {u8"tokyo", u8"japan 3 東京", 0},
    {u8"istanbul", u8"turkey 1 i̇stanbul", 79},
    {u8"🇩🇪", u8"🇩🇪 germany 17 frankfurt", 60},
    {u8"😀😀", u8"finland 😀", 45},
    {u8"ελλάδα", u8"greece 1 αθήνα", 15},
};

QString text(const char8_t* utf8) {
    return QString::fromUtf8(reinterpret_cast<const char*>(utf8));
}

}  // namespace

TEST(FuzzyMatcher, MatchesTheStandardScores) {
    for (const KnownScore& known : knownScores) {
        SCOPED_TRACE(text(known.a).toStdString() + " | " + text(known.b).toStdString());
        EXPECT_EQ(FuzzyMatcher::weightedRatio(text(known.a), text(known.b)), known.score);
        // The measure is symmetric, whichever text is the search and whichever the title.
        EXPECT_EQ(FuzzyMatcher::weightedRatio(text(known.b), text(known.a)), known.score);
    }
}

// Texts far beyond anything typed are cut, not refused: a result comes back quickly and the
// score still reflects the start of the text.
TEST(FuzzyMatcher, HugeAndOddTextsGiveAScore) {
    const QString longTitle = QStringLiteral("germany 17 frankfurt ").repeated(500);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(10000);
    EXPECT_EQ(FuzzyMatcher::weightedRatio(longTitle, longTitle), 100);
    EXPECT_EQ(FuzzyMatcher::weightedRatio(QStringLiteral("germany"), longTitle), 60);
    EXPECT_EQ(FuzzyMatcher::weightedRatio(emoji, QStringLiteral("finland")), 0);
    EXPECT_EQ(FuzzyMatcher::weightedRatio(emoji, emoji), 100);
    // A lone surrogate half is still a letter of its own.
    EXPECT_EQ(FuzzyMatcher::weightedRatio(QString(QChar(0xD800)), QString(QChar(0xD800))), 100);
}
