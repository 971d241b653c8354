/*
 * Checks the two language tables of LocaleCustom and the ways to reach a text in them. The tables
 * near the top hold the expected wording, and textOf reads a text straight from one language's
 * map, while the tests of text() first choose a language with changeLocale, because text() answers
 * for the current one. Structure is checked apart from wording: the same keys in both languages,
 * one row for each TextKey, and no blank texts. Other tests cover the site and contact put into
 * longer texts, the switching of languages, and keys or maps the class does not know.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <iterator>
#include <string>

#include "core/locale_custom.h"
#include "core/locale_texts.h"

namespace {

// The same site is spelled out inside trafficMaskingDescr in kEnglishScreenTexts, so the two must
// change together or the exact comparison fails.
const QString kSite = QStringLiteral("www.example.org");
// Also written out at the end of betaVersionNotificationWindows in kEnglishScreenTexts, which has
// to follow a change made here.
const QString kContact = QStringLiteral("@talvo_help_test");

// One expected row. Both members point at string literals, which live as long as the program, so
// the tables can be constexpr and need no cleanup.
struct KeyText {
    // Turned into a QString with fromLatin1, so a key has to stay within Latin-1, unlike the text
    // beside it.
    const char* key;
    // Compared byte for byte with the UTF-8 that toStdString gives, so the Russian rows rely on
    // this source being compiled as UTF-8.
    const char* text;
};

// Texts the screens show, which must match word for word (misspellings included).
constexpr KeyText kEnglishScreenTexts[] = {
    {"tabVPN", "VPN"},
    {"tabAbout", "about"},
    {"withoutKeyDescription", "This VPN made by talvo for all talvo fans and great people."},
    {"enterKey", "enter talvo VPN key"},
    {"buyNewKey", "buy a new key"},
    {"settingLanguage", "Language"},
    {"supportChat", "Support chat"},
    {"telegramChannel", "Telegram channel\nwith news"},
    {"telegramBot", "Telegram Bot"},
    {"controlPanel", "Control Panel"},
    {"privacy", "Privacy"},
    {"termsOfUse", "Terms of use"},
    {"keyTitle", "key title"},
    {"key", "key"},
    {"pasteKey", "Paste access key in this field:"},
    {"save", "save"},
    {"delete", "delete"},
    {"deleteKey?", "Delete this key?"},
    {"notBeUndone", "This action cannot be undone"},
    {"yesDelete", "Yes, delete"},
    {"noDelete", "No, save it"},
    {"connect", "connect"},
    {"disconnect", "disconnect"},
    {"notDisconnect", "not disconnect"},
    {"faq", "FAQ"},
    {"connectMode", "Connect mode"},
    {"connectProxyMode", "System proxy"},
    {"connectVpnMode", "VPN"},
    {"warning", "Warning"},
    {"alienKeyDescr",
     "An unauthorized key has been entered that does not belong to Talvo VPN. Using it may "
     "compromise the security of your data.\n\nWe are not responsible for any consequences "
     "associated with the use of third-party keys. This may lead to log leaks, traffic "
     "interception, data breaches, and exposure to third parties.\n\nUse only official keys "
     "from Talvo VPN."},
    {"riskDataButton", "Risk losing your data"},
    {"buyKey", "Buy a key"},
    {"error", "Error"},
    {"addingKey", "Adding a key"},
    {"qrAddingKeyDescr",
     "Take the phone with the key that you want to transfer to the device. Make sure that the "
     "QR code on the device stays visible until the key appears on it. If the QR code is "
     "accidentally closed, simpy reopen it and scan it again."},
    {"newQrConnectError", "An error occurred while adding the key. Please try again."},
    {"byPing", "by ping"},
    {"alphabetically", "alphabetically"},
    {"changeConnectedKeyDescr", "You cannot change or delete a connected key."},
    {"update", "update"},
    {"updateVPNClient", "Update the VPN client"},
    {"loading", "loading"},
    {"cancel", "Cancel"},
    {"myVpnKey", "My VPN key"},
    {"enterKeyName", "Enter a key name (any one):"},
    {"masking(sni)", "Traffic masking"},
    {"trafficMaskingDescr",
     "This feature is needed to mask traffic. The provider sees that you log in, for example, "
     "to www.example.org, although you are actually connecting to a VPN."},
    {"mask", "Masked"},
    {"updateMasks", "Update masks"},
    {"notUpdateAccessKey", "Couldn't update access key"},
    {"continue", "Continue"},
    {"base64KeyDescr",
     "If this key was issued by our technical support, click \"Continue\".\n\nIf a third-party "
     "key is entered that is not associated with Talvo VPN, we are not responsible for the "
     "consequences: logs may leak, traffic interception, privacy compromise and data transfer "
     "to third parties."},
    {"locationDialogWithoutConnection", "To view the locations, click \"Connect\""},
    {"notChangeSniDialogWithConnection", "You cannot change the mask when the key is connected"},
    {"disconnected", "disconnected"},
    {"close", "Close"},
    {"connecting", "Connecting..."},
    {"reconnecting", "Reconnecting..."},
    {"disconnecting", "Disconnecting..."},
    {"receiveBeta", "Receive"},
    {"notReceiveBeta", "Not receive"},
    {"betaTesting", "Beta-testing"},
    {"betaVersionNotificationWindows",
     "You have subscribed to beta testing and now you are offered the beta version.\n\nIt is "
     "not stable and may contain errors.\n\nIf you don't want to receive the beta versions "
     "anymore, please unsubscribe from them in the app settings.\n\nIf you install this beta "
     "version, you can switch back to the stable version in the application settings.\n\nIf "
     "you find any errors, please send information about them to our technical support team - "
     "@talvo_help_test"},
    {"betaVersionReturn",
     "You have the beta version installed!\n\nIf you want to return to the stable version, "
     "please click the \"Return\"."},
    {"return", "Return"},
    {"isForbiddenVersionDescr",
     "Your current version has critical vulnerabilities and cannot be used anymore.\n\nPlease "
     "upgrade to the new stable version."},
    {"serversNotAvailable", "servers are not available"},
};

// The Russian texts that are fixed word for word; the rest are free translations.
constexpr KeyText kFixedRussianTexts[] = {
    {"tabVPN", "VPN"},
    {"tabAbout", "о нас"},
    {"connect", "подключиться"},
    {"disconnect", "отключиться"},
    {"notDisconnect", "не отключаться"},
    {"warning", "Внимание"},
    {"error", "Ошибка"},
    {"yesDelete", "Да, удалить"},
    {"noDelete", "Нет, пусть будет"},
    {"byPing", "по пингу"},
    {"alphabetically", "по алфавиту"},
    {"connecting", "Подключаемся..."},
    {"reconnecting", "Переключаемся..."},
    {"disconnecting", "Отключаемся..."},
    {"connectProxyMode", "Системный прокси"},
    {"masking(sni)", "Маскировка трафика"},
    {"mask", "Маска"},
    {"continue", "Продолжить"},
};

// Compared as std::string so that a failure prints readable text.
std::string textOf(const TextMap* locale, const char* key) {
    // A Qt map gives a default value for an absent key, so a missing text arrives here as an empty
    // string and shows up as a mismatch with the expected wording, not as a crash.
    return locale->value(QString::fromLatin1(key)).toStdString();
}

// GoogleTest builds a new fixture for each test, so a language chosen in one test does not carry
// over to the next, which starts from the initial language again.
class LocaleCustomTest : public testing::Test {
protected:
    // The site comes first and the contact second. Both are plain strings, so the compiler would
    // accept them swapped; DeploymentValuesLandInsideTheirTextsInBothLanguages is what notices it.
    LocaleCustom locale{kSite, kContact};
};

// The 144 keys of the texts, plus the accessible names of the picture-only buttons.
constexpr qsizetype kTextKeys = 144;
// This table has 13 rows while kAddedAccessibleNames is 10, so the expected key count must not be
// taken from its size: close, for one, is a row of kEnglishScreenTexts too. A name that reads the
// same in both languages cannot be listed here, because the test of these rows demands a Russian
// text that differs from the English one.
constexpr KeyText kAccessibleNames[] = {
    {"settings", "Settings"},  {"addKey", "Add key"},    {"keySettings", "Key settings"},
    {"change", "Change mask"}, {"close", "Close"},       {"sort", "Sort"},
    {"refresh", "Refresh"},    {"location", "Location"}, {"maskHelp", "What is a mask?"},
    {"paste", "Paste"},        {"qrCode", "QR code"},    {"automatic", "Automatic"},
    {"milliseconds", "ms"},
};
// The six names of the picture-only buttons and the four of the location picker's rows.
constexpr qsizetype kAddedAccessibleNames = 10;
// The QR screen's notice that its code is spent, and the button to a new code.
constexpr qsizetype kAddedQrTexts = 2;

// Adding a text means adding it to both languages and raising one of the counts above, which now
// give 144 + 10 + 2 = 156 keys.
TEST_F(LocaleCustomTest, BothLanguagesHoldTheSameKeysWithNonEmptyTexts) {
    QStringList ruKeys = locale.ruLocale()->keys();
    QStringList enKeys = locale.enLocale()->keys();
    // Sorting makes the comparison independent of the order in which the maps list their keys.
    ruKeys.sort();
    enKeys.sort();
    // Only the Russian count is compared with the constants; the equality on the next line carries
    // it over to English. Should that fail, the two lists printed show which key is missing.
    EXPECT_EQ(ruKeys.size(), kTextKeys + kAddedAccessibleNames + kAddedQrTexts);
    EXPECT_EQ(ruKeys, enKeys);
    for (const TextMap* map : locale.locales()) {
        for (auto it = map->cbegin(); it != map->cend(); ++it) {
            // Trimmed first, so a text made only of spaces or line breaks counts as empty as well.
            EXPECT_FALSE(it.value().trimmed().isEmpty()) << it.key().toStdString();
        }
    }
}

// Code names its texts by TextKey; each must reach a row of its own with both languages.
TEST_F(LocaleCustomTest, EveryTextKeyHasItsOwnRowInBothLanguages) {
    QStringList names;
    // The cast from a counter relies on the TextKey values running from 0 to textKeyCount - 1
    // without gaps.
    for (int i = 0; i < textKeyCount; ++i) {
        names.append(LocaleTexts::name(static_cast<TextKey>(i)));
    }
    // Two keys that share a name would shrink the list: with 156 keys and one shared name, 155
    // would be left and the count below would fail.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), textKeyCount);
    for (const TextMap* map : locale.locales()) {
        // Together with the distinct names and the contains check below, an equal size means that
        // the keys and rows match one to one: no key lacks a row, and no row lies in the map
        // without a TextKey.
        EXPECT_EQ(map->size(), textKeyCount);
        // Needed because text() takes no language. Without it, both rounds would read the language
        // the fixture started with, and gaps in the other would go unseen.
        locale.changeLocale(map);
        for (int i = 0; i < textKeyCount; ++i) {
            const auto key = static_cast<TextKey>(i);
            const QString name = LocaleTexts::name(key);
            EXPECT_TRUE(map->contains(name)) << name.toStdString();
            EXPECT_FALSE(locale.text(key).trimmed().isEmpty()) << name.toStdString();
            // The lookup by TextKey and the lookup by name have to end at the same row; a table
            // shifted by one place would give a text that is not empty, yet the wrong one.
            EXPECT_EQ(locale.text(key), locale.text(name)) << name.toStdString();
        }
    }
}

// The keys that are not identifiers, or are keywords, under their spelled-out names.
TEST_F(LocaleCustomTest, SpelledOutKeysNameTheTableKeys) {
    const struct {
        TextKey key;
        const char* name;
    } cases[] = {
        {TextKey::deleteKeyQuestion, "deleteKey?"}, {TextKey::maskingSni, "masking(sni)"},
        {TextKey::deleteButton, "delete"},          {TextKey::continueButton, "continue"},
        {TextKey::returnButton, "return"},
    };
    // A name made from the enumerator's own spelling would fail here: maskingSni has to give
    // masking(sni), and deleteButton has to give delete.
    for (const auto& c : cases) {
        EXPECT_EQ(LocaleTexts::name(c.key), QString::fromLatin1(c.name));
    }
}

TEST_F(LocaleCustomTest, EnglishScreenTextsAreExact) {
    // Stops the build when a row is added or dropped without changing the number, so a text cannot
    // silently leave the exact comparison.
    static_assert(std::size(kEnglishScreenTexts) == 67);
    for (const KeyText& row : kEnglishScreenTexts) {
        EXPECT_EQ(textOf(locale.enLocale(), row.key), row.text) << row.key;
    }
}

TEST_F(LocaleCustomTest, AccessibleNamesOfPictureButtonsAreExactInEnglishAndTranslated) {
    for (const KeyText& row : kAccessibleNames) {
        EXPECT_EQ(textOf(locale.enLocale(), row.key), row.text) << row.key;
        // Proves that a translation exists, since an English text copied into the Russian table
        // would be equal. It says nothing about the wording, which is left free.
        EXPECT_NE(textOf(locale.ruLocale(), row.key), row.text) << row.key;
        // Needed beside the line above, because an empty or missing Russian text also differs from
        // the English one and would pass there.
        EXPECT_FALSE(textOf(locale.ruLocale(), row.key).empty()) << row.key;
    }
}

// Texts outside kFixedRussianTexts may be reworded freely; the key and blank-text tests still
// cover them.
TEST_F(LocaleCustomTest, FixedRussianTextsAreExact) {
    for (const KeyText& row : kFixedRussianTexts) {
        EXPECT_EQ(textOf(locale.ruLocale(), row.key), row.text) << row.key;
    }
}

TEST_F(LocaleCustomTest, DeploymentValuesLandInsideTheirTextsInBothLanguages) {
    for (const TextMap* map : locale.locales()) {
        const QString masking = map->value(QStringLiteral("trafficMaskingDescr"));
        const QString beta = map->value(QStringLiteral("betaVersionNotificationWindows"));
        EXPECT_TRUE(masking.contains(kSite)) << masking.toStdString();
        // More words must follow the site, which shows that it was put into the sentence and not
        // just added at the end. The English text, for one, goes on with "although you are
        // actually connecting to a VPN."
        EXPECT_FALSE(masking.endsWith(kSite)) << masking.toStdString();
        // Here the contact has to close the message, so even a full stop after it would fail.
        EXPECT_TRUE(beta.endsWith(kContact)) << beta.toStdString();
    }
}

TEST_F(LocaleCustomTest, StartsInRussianAndSwitchesToEnglishAndBack) {
    // Compares addresses, not contents, and fixes the order as Russian first, then English. It is
    // an ASSERT because the steps below use these same two maps as the starting point and the
    // targets of the switch.
    ASSERT_EQ(locale.locales(), (QList<const TextMap*>{locale.ruLocale(), locale.enLocale()}));
    EXPECT_EQ(locale.currentLocale(), locale.ruLocale());
    EXPECT_EQ(locale.text(QStringLiteral("connect")), QStringLiteral("подключиться"));
    // A language's name is written in that language, so it reads the same whichever one is
    // current.
    EXPECT_EQ(locale.localeName(locale.currentLocale()), QStringLiteral("Русский"));

    locale.changeLocale(locale.enLocale());
    EXPECT_EQ(locale.text(QStringLiteral("connect")), QStringLiteral("connect"));
    EXPECT_EQ(locale.localeName(locale.currentLocale()), QStringLiteral("English"));

    locale.changeLocale(locale.ruLocale());
    EXPECT_EQ(locale.text(QStringLiteral("connect")), QStringLiteral("подключиться"));
}

// Lookup is case-sensitive: connect is a key, Connect is not. An unknown key gives neither its own
// name nor the other language's text. Qt treats null and empty strings as equal, so either would
// pass.
TEST_F(LocaleCustomTest, UnknownOrMiscasedKeyGivesEmptyTextInBothLanguages) {
    for (const TextMap* map : locale.locales()) {
        locale.changeLocale(map);
        EXPECT_EQ(locale.text(QStringLiteral("OK")), QString());
        EXPECT_EQ(locale.text(QStringLiteral("Connect")), QString());
    }
}

// Languages are told apart by map identity, so even an identical copy is a foreign map.
TEST_F(LocaleCustomTest, ForeignMapLeavesTheLanguageAndHasNoName) {
    // A copy has the same keys and texts at another address, so a comparison by contents would
    // wrongly accept it.
    const TextMap foreign = *locale.enLocale();
    // Run from both languages on purpose: starting only from Russian, a change that fell back to
    // the first language on a foreign map would look the same as one that left the language alone.
    for (const TextMap* map : locale.locales()) {
        locale.changeLocale(map);
        locale.changeLocale(&foreign);
        EXPECT_EQ(locale.currentLocale(), map);
    }
    EXPECT_EQ(locale.localeName(&foreign), QString());
}

}  // namespace
