/*
 * Runs a location search over short lists of titles and checks the order, positions and scores of
 * the hits. A hit names its title by position in the list handed to the search, so ordered() reads
 * the hits back through that same list. Titles that match badly still come back, after the better
 * ones, and scores stay between 0 and 100.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "keys/location_search.h"

namespace {

QStringList ordered(const QStringList& titles, const QString& text) {
    LocationSearch search(titles);
    QStringList result;
    for (const LocationSearch::Hit& hit : search.search(text)) {
        // The index counts in the caller's list, not in the sorted result, so it must be read
        // against the list the search was built from.
        result.append(titles[hit.index]);
    }
    return result;
}

}  // namespace

TEST(LocationSearch, BestMatchFirstAndNothingDropped) {
    const QStringList titles{QStringLiteral("Germany"), QStringLiteral("Austria"),
                             QStringLiteral("Finland")};
    // Germany and Austria tie (30): equal scores come in the reverse of the key's order.
    EXPECT_EQ(ordered(titles, QStringLiteral("fin")),
              (QStringList{QStringLiteral("Finland"), QStringLiteral("Austria"),
                           QStringLiteral("Germany")}));
    LocationSearch search(titles);
    const QList<LocationSearch::Hit> hits = search.search(QStringLiteral("fin"));
    // Stops the test on a wrong size, since hits are read by position below.
    ASSERT_EQ(hits.size(), 3);
    // 2 is Finland's place in titles, although it comes first among the hits.
    EXPECT_EQ(hits[0].index, 2);
    EXPECT_EQ(hits[0].score, 90);
    EXPECT_EQ(hits[1].score, 30);
}

TEST(LocationSearch, CaseOfTextAndTitleDoesNotMatter) {
    LocationSearch search(
        {QStringLiteral("GERMANY 17 Frankfurt"), QStringLiteral("Россия 1 Москва")});
    EXPECT_EQ(search.search(QStringLiteral("germany 17 frankfurt"))[0].score, 100);
    // Cyrillic capitals show that the folding of case is not limited to ASCII.
    const QList<LocationSearch::Hit> hits = search.search(QStringLiteral("МОСКВА"));
    EXPECT_EQ(hits[0].index, 1);
    EXPECT_EQ(hits[0].score, 90);
}

// No title shares a letter with "zzz", so the scores tie and the tie rule alone sets the order.
TEST(LocationSearch, AllTiedKeepsTheReversedKeyOrder) {
    const QStringList titles{QStringLiteral("a 1"), QStringLiteral("b 2"), QStringLiteral("c 3")};
    EXPECT_EQ(ordered(titles, QStringLiteral("zzz")),
              (QStringList{QStringLiteral("c 3"), QStringLiteral("b 2"), QStringLiteral("a 1")}));
}

TEST(LocationSearch, NoTitlesGiveNoHits) {
    LocationSearch search({});
    EXPECT_TRUE(search.search(QStringLiteral("fin")).isEmpty());
}

// Hostile input must neither crash nor stall the keystroke: a 10,000-letter search text, one of
// emoji, and a 10,000-letter title all give a full, ordered result.
TEST(LocationSearch, HugeTextsAndEmojiGiveAFullResult) {
    const QStringList titles{QStringLiteral("Finland 2 Helsinki"),
                             QStringLiteral("x").repeated(10000),
                             QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Germany")};
    LocationSearch search(titles);
    for (const QString& text : {QStringLiteral("fin").repeated(3334),
                                QString::fromUtf8("\xF0\x9F\x98\x80").repeated(10000),
                                QStringLiteral("x").repeated(10000)}) {
        const QList<LocationSearch::Hit> hits = search.search(text);
        ASSERT_EQ(hits.size(), 3);
        for (const LocationSearch::Hit& hit : hits) {
            EXPECT_GE(hit.score, 0);
            EXPECT_LE(hit.score, 100);
        }
    }
    // The text equals title 1 letter for letter, so it must win even at this length.
    EXPECT_EQ(search.search(QStringLiteral("x").repeated(10000))[0].index, 1);
    EXPECT_EQ(search.search(QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"))[0].index, 2);
}
