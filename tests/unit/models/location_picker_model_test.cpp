/*
 * Tests the list behind a location picker against a fake source of servers: which rows there are,
 * which one is active, how searching and sorting arrange them, and what activating a row asks for.
 * A test edits the fake's status and calls notify(), after which the model's rows are read. In the
 * other direction, the model's requests are recorded in the fake's locationCalls and sortCalls.
 * Row numbers depend on the state: with several servers the automatic row takes index 0 and moves
 * them down by one, but during a search it is absent.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/locale_custom.h"
#include "models/location_picker_model.h"
#include "support/fake_location_source.h"

namespace {

// The quotes show where a text ends, which matters for values with trailing spaces such as the tag
// lines.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

using Display = LocationPickerModel::DelayDisplay;

class LocationPickerModelTest : public testing::Test {
protected:
    // The members are built before this body runs, so the model already exists when the language
    // becomes English. The literal texts expected in the tests rely on that language.
    LocationPickerModelTest() { locale.changeLocale(locale.enLocale()); }

    // The automatic row is listed as "auto" because its own title follows the balancer's choice
    // and may be the same as a server's, for example "Finland" twice.
    QStringList titles() const {
        QStringList shown;
        for (int i = 0; i < model.rowCount(); ++i) {
            const auto row = model.row(i);
            shown.append(row.automatic ? QStringLiteral("auto") : row.title);
        }
        return shown;
    }

    // The model is given the source and the locale, so they are declared before it: they are built
    // first and destroyed last.
    LocaleCustom locale;
    FakeLocationSource source;
    LocationPickerModel model{source, locale};
};

// Not in alphabetical order, so the key's own order can be told from a sorted one.
const QStringList threeCountries = {QStringLiteral("Germany"), QStringLiteral("Austria"),
                                    QStringLiteral("Finland")};

TEST_F(LocationPickerModelTest, WithoutKeyOnlyTheInactiveAutomaticRowWithNotAvailable) {
    ASSERT_EQ(model.rowCount(), 1);
    const auto row = model.row(0);
    EXPECT_TRUE(row.automatic);
    EXPECT_EQ(row.title, QStringLiteral("N/A"));
    EXPECT_EQ(row.flag, QStringLiteral("assets/flags/notfound.webp"));
    EXPECT_TRUE(row.tagLine.isEmpty());
    EXPECT_FALSE(row.isActive);
    EXPECT_EQ(row.accessibleName, QStringLiteral("Automatic, N/A"));
    // The automatic row is there but inactive, so no row is active and the index is -1, not 0.
    EXPECT_EQ(model.activeRow(), -1);
}

TEST_F(LocationPickerModelTest, OneServerHasNoAutomaticRowAndIsActiveWhateverIsPinned) {
    source.setKey({QStringLiteral("Finland")});
    // Even a stale pin that is not this server's object leaves the only row active.
    source.status.pinned = std::make_shared<VlessStaticNew>();
    source.notify();
    ASSERT_EQ(model.rowCount(), 1);
    // With a single server there is nothing to choose between, so index 0 is the server itself.
    EXPECT_FALSE(model.row(0).automatic);
    EXPECT_EQ(model.row(0).title, QStringLiteral("Finland"));
    EXPECT_TRUE(model.row(0).isActive);
    EXPECT_EQ(model.activeRow(), 0);
}

TEST_F(LocationPickerModelTest, SeveralServersStartWithTheAutomaticRowShowingTheBalancersChoice) {
    source.setKey(threeCountries);
    source.notify();
    EXPECT_EQ(titles(), (QStringList{"auto", "Germany", "Austria", "Finland"}));
    // Before the balancer's first answer.
    EXPECT_EQ(model.row(0).title, QStringLiteral("N/A"));
    EXPECT_TRUE(model.row(0).isActive);
    EXPECT_EQ(model.activeRow(), 0);

    // The active server is the balancer's choice and the pinned one the user's. The first only
    // fills in the automatic row; the second decides which row is active.
    source.status.active = source.server(QStringLiteral("Finland"));
    source.server(QStringLiteral("Finland"))->tags =
        QStringList{QStringLiteral("fast"), QStringLiteral("p2p")};
    source.notify();
    const auto automatic = model.row(0);
    EXPECT_EQ(automatic.title, QStringLiteral("Finland"));
    EXPECT_EQ(automatic.flag, VlessLocations::flag(VlessLocationNew::finland));
    // Tags are joined with a comma and a space, and the line ends in five spaces.
    EXPECT_EQ(automatic.tagLine, QStringLiteral("fast, p2p     "));
    // The automatic row borrows the server's title, flag and tags but shows no delay of its own.
    EXPECT_EQ(automatic.delay, Display::none);
    EXPECT_EQ(automatic.accessibleName, QStringLiteral("Automatic, Finland"));
    // Finland's own row is included: being the balancer's choice does not make it active.
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(model.row(i).isActive) << i;
    }

    // Pinning a server makes its row, and only its row, the active one.
    source.status.pinned = source.server(QStringLiteral("Austria"));
    source.notify();
    EXPECT_FALSE(model.row(0).isActive);
    // The automatic row is 0 and Germany is 1, so Austria is 2.
    EXPECT_TRUE(model.row(2).isActive);
    EXPECT_EQ(model.activeRow(), 2);
}

TEST_F(LocationPickerModelTest, TypingFinPutsFinlandFirstAndClearingBringsBackTheKeysOrder) {
    source.setKey(threeCountries);
    source.notify();
    QSignalSpy jumps(&model, &LocationPickerModel::searchResultsChanged);
    for (const QString& text : {QStringLiteral("f"), QStringLiteral("fi"), QStringLiteral("fin")}) {
        model.setSearchText(text);
    }
    EXPECT_TRUE(model.isSearching());
    // A search ranks the servers and does not filter them: all three stay, and only the automatic
    // row goes.
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.row(0).title, QStringLiteral("Finland"));
    EXPECT_FALSE(titles().contains(QStringLiteral("auto")));
    // One signal for each of the three texts, even where the first row may be the same as before.
    EXPECT_EQ(jumps.count(), 3);

    model.setSearchText(QString());
    EXPECT_FALSE(model.isSearching());
    EXPECT_EQ(titles(), (QStringList{"auto", "Germany", "Austria", "Finland"}));
    // Clearing keeps the scroll position: no jump.
    EXPECT_EQ(jumps.count(), 3);
}

TEST_F(LocationPickerModelTest, TypingWithoutServersChangesNothing) {
    QSignalSpy changes(&model, &LocationPickerModel::changed);
    model.setSearchText(QStringLiteral("fin"));
    EXPECT_FALSE(model.isSearching());
    EXPECT_EQ(titles(), QStringList{"auto"});

    // A key with an empty server list has to behave like no key at all: the search text is ignored
    // again.
    source.setKey({});
    source.notify();
    model.setSearchText(QStringLiteral("fin"));
    EXPECT_FALSE(model.isSearching());
    EXPECT_EQ(titles(), QStringList{"auto"});
    EXPECT_EQ(changes.count(), 1);  // the key's arrival only
}

TEST_F(LocationPickerModelTest, SearchResultsKeepTheirOrderButShowTheCurrentDelays) {
    source.setKey(threeCountries);
    source.notify();
    model.setSearchText(QStringLiteral("fin"));
    const QStringList ranked = titles();
    source.setPing(QStringLiteral("Finland"), 41);
    // Turns the source's order around, so a model that took its rows from there again during the
    // search would show other titles.
    std::reverse(source.status.servers.begin(), source.status.servers.end());
    source.notify();
    EXPECT_EQ(titles(), ranked);
    // The order is frozen but the contents are not: Finland, ranked first for "fin", shows the
    // ping set after the search began.
    EXPECT_EQ(model.row(0).delayText, QStringLiteral("41"));

    // The connection dropping ends the search: only the automatic row is left.
    source.dropKey();
    source.notify();
    EXPECT_FALSE(model.isSearching());
    EXPECT_EQ(titles(), QStringList{"auto"});
}

TEST_F(LocationPickerModelTest, TheThreeDelayDisplays) {
    struct Case {
        std::optional<int> ping;
        Display display;
        const char* text;
        const char* name;
    };
    // No ping yet means measuring, and 99999999 is shown as unreachable. Zero is a real
    // measurement, so the ping must be tested for presence and not for being nonzero. The last
    // column is both the expected accessible name and the label of a failure.
    const Case cases[] = {
        {std::nullopt, Display::measuring, "", "Finland"},
        {99999999, Display::unreachable, "", "Finland"},
        {87, Display::measured, "87", "Finland, 87 ms"},
        {0, Display::measured, "0", "Finland, 0 ms"},
    };
    source.setKey({QStringLiteral("Germany"), QStringLiteral("Finland")});
    for (const Case& c : cases) {
        source.setPing(QStringLiteral("Finland"), c.ping);
        source.notify();
        // Finland is the second server, and the automatic row before it makes that index 2.
        const auto row = model.row(2);
        EXPECT_EQ(row.delay, c.display) << c.name;
        EXPECT_EQ(row.delayText, QString::fromUtf8(c.text));
        EXPECT_EQ(row.accessibleName, QString::fromUtf8(c.name));
    }
}

TEST_F(LocationPickerModelTest, ActivationPinsTheRowsServerOrReturnsToAutomatic) {
    source.setKey(threeCountries);
    source.status.pinned = source.server(QStringLiteral("Germany"));
    source.notify();
    model.activate(0);
    model.activate(3);
    // The search removes the automatic row and puts Austria first, so the same index 0 that
    // returned to automatic above now pins Austria.
    model.setSearchText(QStringLiteral("austria"));
    model.activate(0);
    model.activate(7);  // outside the list: nothing
    EXPECT_EQ(source.locationCalls,
              (QList<std::optional<QString>>{std::nullopt, QStringLiteral("Finland"),
                                             QStringLiteral("Austria")}));
}

TEST_F(LocationPickerModelTest, TheOrderInForceIsNotAskedForAgain) {
    source.setKey({QStringLiteral("b"), QStringLiteral("C"), QStringLiteral("a")});
    source.notify();
    QSignalSpy changes(&model, &LocationPickerModel::changed);
    // The fake starts out sorted by ping, so this choice changes nothing and must neither reach
    // the source nor signal a change.
    model.chooseSortType(VlessSortType::byPing);
    EXPECT_TRUE(source.sortCalls.isEmpty());
    EXPECT_EQ(changes.count(), 0);

    model.chooseSortType(VlessSortType::byAlphabet);
    EXPECT_EQ(source.sortCalls, QList<VlessSortType>{VlessSortType::byAlphabet});
    EXPECT_EQ(model.sortType(), VlessSortType::byAlphabet);
    // Capital letters come before small ones here, so "C" stands before "a" and "b".
    EXPECT_EQ(titles(), (QStringList{"auto", "C", "a", "b"}));
}

TEST_F(LocationPickerModelTest, SortOptionsToggle) {
    EXPECT_FALSE(model.showSortOptions());
    model.toggleSortOptions();
    EXPECT_TRUE(model.showSortOptions());
    model.toggleSortOptions();
    EXPECT_FALSE(model.showSortOptions());
}

TEST_F(LocationPickerModelTest, BadInputGivesSaneRows) {
    const QString longTitle(10000, QLatin1Char('x'));
    QStringList manyTags;
    for (int i = 0; i < 500; ++i) {
        manyTags.append(QStringLiteral("tag%1").arg(i));
    }
    source.setKey({QStringLiteral("Nowhere 1"), longTitle, QStringLiteral("Finland")});
    source.server(QStringLiteral("Finland"))->tags = manyTags;
    source.notify();
    // A title without a known location gets the same flag as the row without a key.
    EXPECT_EQ(model.row(1).flag, QStringLiteral("assets/flags/notfound.webp"));
    EXPECT_EQ(model.row(2).title, longTitle);
    EXPECT_TRUE(model.row(3).tagLine.startsWith(QStringLiteral("tag0, tag1, ")));
    EXPECT_TRUE(model.row(3).tagLine.endsWith(QStringLiteral("tag499     ")));

    // Besides sheer length, the texts cover characters outside the basic plane, 5000 high
    // surrogates without their partners, which is not valid UTF-16, and plain blanks.
    const QString searches[] = {QString(10000, QLatin1Char('f')),
                                QString::fromUtf8("🇫🇮🙂🙂🙂"),
                                QString(5000, QChar(0xD83D)), QStringLiteral("   ")};
    for (const QString& text : searches) {
        model.setSearchText(text);
        // Three spaces count as a search too: only an empty text ends it.
        EXPECT_TRUE(model.isSearching());
        EXPECT_EQ(model.rowCount(), 3);
    }
}

}  // namespace
