#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <functional>

#include <nlohmann/json.hpp>

#include "backend/allowed_domains.h"
#include "core/preferences.h"
#include "fakes/fake_http_server.h"
#include "fakes/test_tls.h"
#include "keys/vpn_keys_provider.h"
#include "support/test_env.h"
#include "support/vless_link.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

QString link(const QString& title) {
    return VlessLink{.id = QStringLiteral("u"),
                     .reality = false,
                     .publicKey = QStringLiteral("P"),
                     .shortId = QStringLiteral("S"),
                     .fingerprint = QStringLiteral("c"),
                     .flow = QStringLiteral("f"),
                     .title = title}
        .text();
}

// Mirrors are empty by default, so tests that fetch nothing can ignore them. The two-second limit
// keeps a failed fetch from holding up a test for long.
VpnKeyImport importer(QStringList mirrors = {}) {
    VpnKeyImport::Config config;
    config.subscriptionMirrorHosts = std::move(mirrors);
    config.defaultSni = QStringLiteral("default.example");
    config.fetchLimit = 2s;
    return VpnKeyImport(config);
}

std::shared_ptr<VpnKeyNew> makeKey(const QString& title) {
    auto key = VpnKeyImport::keyFromContent(link(title), std::nullopt, QString());
    key->title = title;
    return key;
}

// Builds the expected text afresh from the keys' present fields. It is compared with the file
// character by character, so compact formatting and member order matter as well as the values.
QString storedList(const QList<VpnKeyPtr>& keys) {
    json list = json::array();
    for (const auto& key : keys) {
        list.push_back(key->toJson());
    }
    return QString::fromStdString(list.dump());
}

// A key of a subscription, titled "A".
std::shared_ptr<VpnKeyNew> subscribedKey() {
    auto key = makeKey(QStringLiteral("A"));
    key->subscriptionLink = QStringLiteral("https://sub.example.net/a");
    return key;
}

// The key list as the file holds it now, read by a new reader.
QString storedInFile() {
    Preferences reread;
    return reread.value(Preferences::keyVpnKeysNew).value_or(QString());
}

QStringList titles(const QList<VpnKeyPtr>& keys) {
    QStringList out;
    for (const auto& key : keys) {
        out.append(key->title);
    }
    return out;
}

// Starts a provider and waits until its list is loaded; records isMigrating at every
// notification.
struct Started {
    std::unique_ptr<VpnKeysProvider> provider;
    QList<bool> migratingAtNotifications;

    Started(Preferences& prefs, VpnKeyImport import = importer()) {
        // Loading finishes through the event loop, not in the constructor, so there is still time
        // to connect below before the first notification.
        provider = std::make_unique<VpnKeysProvider>(prefs, std::move(import));
        // The slot keeps a pointer to this object, so a Started must stay where it was built and
        // not be moved. The provider is the context object, which ends the connection when the
        // provider goes.
        QObject::connect(provider.get(), &VpnKeysProvider::changed, provider.get(),
                         [this] { migratingAtNotifications.append(provider->isMigrating()); });
        QSignalSpy changed(provider.get(), &VpnKeysProvider::changed);
        // A conversion notifies once before the list is ready, so one signal isn't enough to stop
        // on. The limit of ten seconds applies to each wait; when it runs out the loop ends and
        // the check below fails.
        while (!provider->isLoaded() && changed.wait(10000)) {
        }
        EXPECT_TRUE(provider->isLoaded());
    }
};

class VpnKeysProviderTest : public testing::Test {
protected:
    void SetUp() override {
        // The domain list is static and would otherwise carry entries from one test into the next.
        AllowedDomains::domains.clear();
        TestTls::trustInThisProcess();
    }
};

// A fresh preferences file holding only `stored` as the key list.
void storeOnly(const std::string& stored) {
    // The old file goes before the writer is created, so no other preference, such as a legacy
    // list or a set-aside value, survives into the new file.
    QFile::remove(Preferences().filePath());
    Preferences writer;
    writer.setValue(Preferences::keyVpnKeysNew, QString::fromStdString(stored));
}

}  // namespace

TEST_F(VpnKeysProviderTest, FreshInstallationHasNoKeysAndWritesNothing) {
    Preferences prefs;
    Started started(prefs);
    EXPECT_TRUE(started.provider->vpnKeys().isEmpty());
    // An empty list is announced too, exactly once, so a listener waiting for the load isn't left
    // waiting.
    EXPECT_EQ(started.migratingAtNotifications, QList<bool>{false});
    EXPECT_FALSE(QFile::exists(prefs.filePath()));
}

// The window reads only once it holds the store's lock: a change made meanwhile (by
// talvovpn-cli) is in what it reads.
TEST_F(VpnKeysProviderTest, AProviderMadeToWaitReadsOnlyWhenStarted) {
    storeOnly(storedList({makeKey(QStringLiteral("A"))}).toStdString());
    Preferences prefs;
    VpnKeysProvider provider(prefs, importer(), nullptr, VpnKeysProvider::Reading::whenStarted);
    QSignalSpy changed(&provider, &VpnKeysProvider::changed);
    // Here a timeout is the expected result: wait returns false when no signal arrives within 200
    // ms.
    EXPECT_FALSE(changed.wait(200));
    EXPECT_FALSE(provider.isLoaded());
    EXPECT_TRUE(provider.vpnKeys().isEmpty());

    // The file is replaced after both prefs and the provider exist, so finding B in the result
    // shows that nothing read earlier was used.
    storeOnly(
        storedList({makeKey(QStringLiteral("A")), makeKey(QStringLiteral("B"))}).toStdString());
    provider.startReading();
    // The repeated call must be harmless; the last check of this test would catch a second
    // notification from it.
    provider.startReading();
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(provider.isLoaded());
    EXPECT_EQ(titles(provider.vpnKeys()), (QStringList{"A", "B"}));
    EXPECT_FALSE(changed.wait(200)) << "read once";
}

TEST_F(VpnKeysProviderTest, StoredKeysLoadAndDamagedEntriesAreDropped) {
    const VpnKeyPtr a = makeKey(QStringLiteral("A"));
    const VpnKeyPtr b = makeKey(QStringLiteral("B"));
    json broken = a->toJson();
    broken["vlessStatics"][0]["port"] = "443";  // the server goes, the key stays
    // In the second row six elements give three keys. The number-id object, the text and the lone
    // title are dropped, while the key with the broken server stays with a count of 0, hence two
    // entries titled A.
    const struct {
        const char* name;
        std::string stored;
        QStringList titles;
        std::vector<int> serverCounts;
    } cases[] = {
        {"two keys", storedList({a, b}).toStdString(), {"A", "B"}, {1, 1}},
        {"damaged entries among good ones",
         // Built as a document, not by adding texts: GCC 12 at -O3 warns falsely (-Wrestrict)
         // on a literal added to a std::string temporary.
         json::array({a->toJson(), {{"id", 1}}, "text", {{"title", "x"}}, broken, b->toJson()})
             .dump(),
         {"A", "A", "B"},
         {1, 0, 1}},
        {"not an array", R"({"id":"x"})", {}, {}},
        {"not JSON", "[{", {}, {}},
    };
    for (const auto& c : cases) {
        storeOnly(c.stored);
        // Created after the file is written, so that each row begins with its own stored text.
        Preferences prefs;
        Started started(prefs);
        EXPECT_EQ(titles(started.provider->vpnKeys()), c.titles) << c.name;
        std::vector<int> counts;
        for (const auto& key : started.provider->vpnKeys()) {
            counts.push_back(int(key->vlessStatics.size()));
        }
        EXPECT_EQ(counts, c.serverCounts) << c.name;
        EXPECT_EQ(started.migratingAtNotifications, QList<bool>{false}) << c.name;
        // Loading never rewrites what is stored.
        EXPECT_EQ(Preferences().value(Preferences::keyVpnKeysNew), QString::fromStdString(c.stored))
            << c.name;
    }
}

// Of the seven legacy elements three can be converted: a direct link, a Base64 list and a
// subscription. They keep their relative order and go ahead of the key that was already stored.
TEST_F(VpnKeysProviderTest, LegacyKeysAreConvertedOnceAndGoFirst) {
    // One legacy key is a subscription link, fetched at the mirror.
    FakeHttpServer mirror(FakeHttpServer::Scheme::https, [](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        reply.body = link(QStringLiteral("Japan 1")).toUtf8();
        return reply;
    });
    ASSERT_TRUE(mirror.listen());
    // Names under .invalid don't resolve, so the fetch can succeed only through the mirror host.
    // The configured mirror is a bare host, and the port comes from this link.
    const QString subscription =
        QStringLiteral("https://sub.talvo.invalid:%1/s").arg(mirror.port());
    const QString base64 =
        QString::fromLatin1(link(QStringLiteral("Germany 1")).toUtf8().toBase64());

    json legacy = json::array();
    legacy.push_back(
        {{"id", nullptr}, {"title", "From link"}, {"access", link("Finland 1").toStdString()}});
    // The access text is no key, so the content has to come from base64. The null members must not
    // get the record rejected.
    legacy.push_back({{"title", "From base64"},
                      {"access", "not a key"},
                      {"base64", base64.toStdString()},
                      {"sni", nullptr},
                      {"initIsAuto", nullptr},
                      {"lastLocationWin", nullptr}});
    // The link here is good, but a title that isn't text, or is missing as in the next element,
    // still rules the record out.
    legacy.push_back({{"title", 5}, {"access", link("Finland 2").toStdString()}});
    legacy.push_back({{"access", link("Finland 3").toStdString()}});
    legacy.push_back({{"title", "Nothing in it"}, {"access", "not a key"}});
    legacy.push_back("not an object");
    legacy.push_back({{"title", "From subscription"}, {"access", subscription.toStdString()}});

    const VpnKeyPtr stored = makeKey(QStringLiteral("Stored"));
    {
        // A separate object writes both lists, so the provider's own preferences start from what
        // is in the file.
        Preferences writer;
        writer.setValue(Preferences::keyVpnKeysLegacy, QString::fromStdString(legacy.dump()));
        writer.setValue(Preferences::keyVpnKeysNew, storedList({stored}));
    }

    Preferences prefs;
    Started started(prefs, importer({QStringLiteral("127.0.0.1")}));
    VpnKeysProvider& provider = *started.provider;
    EXPECT_EQ(titles(provider.vpnKeys()),
              (QStringList{"From link", "From base64", "From subscription", "Stored"}));
    EXPECT_EQ(provider.vpnKeys()[1]->vlessStatics[0]->title, QStringLiteral("Germany 1"));
    // The key remembers the address the user had, not the mirror that answered, so later updates
    // can use the original link.
    EXPECT_EQ(provider.vpnKeys()[2]->subscriptionLink, subscription);
    // The first notification comes while the conversion is running and the second when it has
    // finished, so a listener can show progress and then clear it.
    EXPECT_EQ(started.migratingAtNotifications, (QList<bool>{true, false}));
    EXPECT_FALSE(provider.isMigrating());

    Preferences reread;
    EXPECT_FALSE(reread.value(Preferences::keyVpnKeysLegacy).has_value());
    EXPECT_EQ(reread.value(Preferences::keyVpnKeysNew), provider.storedText());

    // The next start has nothing left to convert.
    Preferences next;
    // This importer has no mirrors, so the subscription key must come from the stored list and not
    // from another fetch.
    Started again(next);
    EXPECT_EQ(titles(again.provider->vpnKeys()), titles(provider.vpnKeys()));
    EXPECT_EQ(again.migratingAtNotifications, QList<bool>{false});
}

TEST_F(VpnKeysProviderTest, LegacyValueThatIsNotAListIsRemovedAllTheSame) {
    {
        Preferences writer;
        // Valid JSON, but an object where an array is expected.
        writer.setValue(Preferences::keyVpnKeysLegacy, QStringLiteral("{\"title\":\"x\"}"));
    }
    Preferences prefs;
    Started started(prefs);
    EXPECT_TRUE(started.provider->vpnKeys().isEmpty());
    EXPECT_EQ(started.migratingAtNotifications, (QList<bool>{true, false}));
    Preferences reread;
    EXPECT_FALSE(reread.value(Preferences::keyVpnKeysLegacy).has_value());
    // With nothing converted there is no list to write, so the new preference stays absent. The
    // raw legacy text is kept as a single string inside an array, not as a parsed object.
    EXPECT_FALSE(reread.value(Preferences::keyVpnKeysNew).has_value());
    // What could not be converted stays recoverable.
    EXPECT_EQ(reread.value(Preferences::keyVpnKeysUnconverted),
              QString::fromStdString(json::array({"{\"title\":\"x\"}"}).dump()));
}

// Conversion removes the legacy list even when some elements gave no key, so those elements have
// to be stored elsewhere first. Of the four here, one becomes a key and three are kept.
TEST_F(VpnKeysProviderTest, LegacyElementsThatGiveNoKeyAreKeptForLater) {
    json legacy = json::array();
    legacy.push_back({{"title", "Good"}, {"access", link("Finland 1").toStdString()}});
    legacy.push_back({{"title", "Skipped link"}, {"access", "vless://u@h.example:1?type=tcp"}});
    legacy.push_back({{"title", 5}, {"access", link("Finland 2").toStdString()}});
    legacy.push_back("not an object");
    {
        Preferences writer;
        writer.setValue(Preferences::keyVpnKeysLegacy, QString::fromStdString(legacy.dump()));
        // What an earlier conversion kept stays too.
        writer.setValue(Preferences::keyVpnKeysUnconverted, QStringLiteral("[\"earlier\"]"));
    }
    Preferences prefs;
    Started started(prefs);
    EXPECT_EQ(titles(started.provider->vpnKeys()), QStringList{"Good"});

    Preferences reread;
    EXPECT_FALSE(reread.value(Preferences::keyVpnKeysLegacy).has_value());
    // Parsing without exceptions turns missing or broken text into a discarded value, so the
    // comparison below fails instead of the test ending in a throw.
    const json kept = json::parse(
        reread.value(Preferences::keyVpnKeysUnconverted).value_or(QString()).toStdString(), nullptr,
        false);
    // Kept elements are added after the earlier ones, unchanged and in their legacy order.
    EXPECT_EQ(kept, json::array({"earlier", legacy[1], legacy[2], legacy[3]}));
}

// A write replaces the whole list, so anything the load had to drop would be lost with it. The
// original value is therefore copied under another name first, even when just one part of it was
// unreadable.
TEST_F(VpnKeysProviderTest, StoredListsItCannotReadAreKeptAsideBeforeTheNextWrite) {
    const VpnKeyPtr a = makeKey(QStringLiteral("A"));
    json wrongType = a->toJson();
    wrongType["subscriptionLink"] = 7;
    json brokenServer = makeKey(QStringLiteral("B"))->toJson();
    // A real number is not accepted as a port, so B loads without its server. The key is still
    // usable, but writing it would lose the server's data, which is why the list counts as not
    // fully read.
    brokenServer["vlessStatics"][0]["port"] = 443.0;
    const struct {
        const char* name;
        // A JSON string here is an ordinary text preference, so "5" is text that parses to a
        // number, while the native array is a value of another type altogether.
        json member;  // the preference's value as it is in the file
        QStringList titles;
    } cases[] = {
        {"a number", "5", {}},
        {"an object", R"({"id":"x"})", {}},
        {"broken JSON", "[{", {}},
        {"a native JSON array", json::array({a->toJson()}), {}},
        {"a key with a wrongly typed member", json::array({a->toJson(), wrongType}).dump(), {"A"}},
        {"a key with a broken server", json::array({brokenServer}).dump(), {"B"}},
    };
    for (const auto& c : cases) {
        // The file is written directly because setValue stores text and couldn't produce the
        // native array. writeFile takes a path relative to the test folder, hence the conversion.
        const QString path =
            TestEnv::writeFile(QDir(TestEnv::dir()).relativeFilePath(Preferences().filePath()),
                               QByteArray::fromStdString(json{{"vpn-keys-new", c.member}}.dump()));
        Preferences prefs;
        Started started(prefs);
        EXPECT_EQ(titles(started.provider->vpnKeys()), c.titles) << c.name;
        // Adding a key is what forces the write. The load alone leaves the file as it was.
        ASSERT_TRUE(started.provider->addKey(makeKey(QStringLiteral("New")))) << c.name;

        const json doc = json::parse(TestEnv::readFile(path).toStdString());
        EXPECT_EQ(doc["vpn-keys-new"], started.provider->storedText().toStdString()) << c.name;
        // Exactly one copy is expected, and it must equal the original value with its type, so the
        // native array has to stay an array.
        int kept = 0;
        for (const auto& [name, value] : doc.items()) {
            if (QString::fromStdString(name).startsWith(QLatin1String("vpn-keys-new.kept-"))) {
                ++kept;
                EXPECT_EQ(value, c.member) << c.name;
            }
        }
        EXPECT_EQ(kept, 1) << c.name;
        QFile::remove(path);
    }
}

TEST_F(VpnKeysProviderTest, LegacyValueStaysWhenTheConvertedKeysCannotBeWritten) {
    Preferences prefs;
    // Stored while writing still works, so that prefs holds the legacy value before the file is
    // taken away.
    prefs.setValue(
        Preferences::keyVpnKeysLegacy,
        QString::fromStdString(
            json::array({{{"title", "Old"}, {"access", link("Finland 1").toStdString()}}}).dump()));
    // From now on every write fails: the file's place is taken by a folder.
    QFile::remove(prefs.filePath());
    // A folder at the file's path makes opening it for writing fail, and does so for privileged
    // users too, unlike a permission change.
    ASSERT_TRUE(QDir().mkpath(prefs.filePath()));

    Started started(prefs);
    // The converted key is usable in this session although it couldn't be saved.
    EXPECT_EQ(titles(started.provider->vpnKeys()), QStringList{"Old"});
    // Read through prefs itself, since the file is gone. Dropping the legacy value before the new
    // list is safely written would leave the keys stored nowhere.
    EXPECT_TRUE(prefs.value(Preferences::keyVpnKeysLegacy).has_value());
}

TEST_F(VpnKeysProviderTest, ChangesAreStoredAndFoundById) {
    Preferences prefs;
    Started started(prefs);
    VpnKeysProvider& provider = *started.provider;
    QSignalSpy changed(&provider, &VpnKeysProvider::changed);
    const auto storedTitles = [] {
        Preferences reread;
        QList<VpnKeyPtr> keys;
        const auto text =
            reread.value(Preferences::keyVpnKeysNew).value_or(QStringLiteral("[]")).toStdString();
        for (const auto& element : json::parse(text)) {
            keys.append(VpnKeyNew::fromJson(element));
        }
        return titles(keys);
    };

    const VpnKeyPtr a = makeKey(QStringLiteral("A"));
    const VpnKeyPtr b = makeKey(QStringLiteral("B"));
    EXPECT_TRUE(provider.addKey(a));
    EXPECT_TRUE(provider.addKey(b));
    EXPECT_EQ(storedTitles(), (QStringList{"A", "B"}));

    // An edited copy (same id, another object) replaces the entry.
    auto edited = std::make_shared<VpnKeyNew>(*a);
    edited->title = QStringLiteral("A2");
    EXPECT_TRUE(provider.changeKey(edited));
    EXPECT_EQ(provider.vpnKeys()[0], edited);
    EXPECT_EQ(storedTitles(), (QStringList{"A2", "B"}));

    EXPECT_TRUE(provider.changeSni(provider.vpnKeys()[1], QStringLiteral("new.example")));
    EXPECT_EQ(provider.vpnKeys()[1]->overrideSni, QStringLiteral("new.example"));

    // Delete through a copy: the stored entry with its id goes.
    const VpnKeyNew copyOfB = *b;
    EXPECT_TRUE(provider.deleteKey(copyOfB));
    EXPECT_EQ(storedTitles(), QStringList{"A2"});
    EXPECT_EQ(changed.size(), 5);

    // An id that is not in the list: no notification and no write at all.
    const QByteArray marker = R"({"vpn-keys-new":"[]","marker":"untouched"})";
    TestEnv::writeFile(QDir(TestEnv::dir()).relativeFilePath(prefs.filePath()), marker);
    const VpnKeyPtr stranger = makeKey(QStringLiteral("Stranger"));
    EXPECT_FALSE(provider.changeKey(stranger));
    EXPECT_FALSE(provider.deleteKey(*stranger));
    EXPECT_EQ(changed.size(), 5);
    EXPECT_EQ(TestEnv::readFile(prefs.filePath()), marker);
    EXPECT_EQ(titles(provider.vpnKeys()), QStringList{"A2"});
}

// Each key's stored form is kept between writes; whatever an operation changed must still reach
// the file, and a key written again by a later change must not come back in an older form.
TEST_F(VpnKeysProviderTest, EveryChangeReachesTheStoredListAfterEarlierWrites) {
    Preferences prefs;
    Started started(prefs);
    VpnKeysProvider& provider = *started.provider;
    const auto a = makeKey(QStringLiteral("A"));
    const VpnKeyPtr b = makeKey(QStringLiteral("B"));
    ASSERT_TRUE(provider.addKey(a));
    ASSERT_TRUE(provider.addKey(b));

    // Edited in place and handed back as the same object.
    a->title = QStringLiteral("A2");
    ASSERT_TRUE(provider.changeKey(a));
    EXPECT_EQ(storedInFile(), storedList({a, b}));

    ASSERT_TRUE(provider.changeSni(b, QStringLiteral("sni.example")));
    EXPECT_EQ(storedInFile(), storedList({a, provider.vpnKeys()[1]}));

    // A new object in place of one already written, then a change elsewhere.
    auto replaced = std::make_shared<VpnKeyNew>(*provider.vpnKeys()[1]);
    replaced->title = QStringLiteral("B2");
    ASSERT_TRUE(provider.changeKey(replaced));
    const VpnKeyPtr c = makeKey(QStringLiteral("C"));
    ASSERT_TRUE(provider.addKey(c));
    EXPECT_EQ(storedInFile(), storedList({a, replaced, c}));

    ASSERT_TRUE(provider.deleteKey(*a));
    EXPECT_EQ(storedInFile(), storedList({replaced, c}));
    EXPECT_EQ(provider.storedText(), storedList({replaced, c}));
}

// A new mask or new servers make a new record of the key, in its place: whoever holds the record
// it was handed keeps seeing what it was, and each change builds on the entry as it is now, so a
// mask chosen on a record taken before a refresh keeps the refreshed servers, and the other way
// round.
TEST_F(VpnKeysProviderTest, MaskAndServersGoIntoNewRecordsOfTheEntryAsItIsNow) {
    Preferences prefs;
    Started started(prefs);
    VpnKeysProvider& provider = *started.provider;
    ASSERT_TRUE(provider.addKey(subscribedKey()));
    const VpnKeyPtr held = provider.vpnKeys().first();
    const json heldForm = held->toJson();
    QSignalSpy changed(&provider, &VpnKeysProvider::changed);

    const QList<VlessStaticPtr> fresh{VpnKeyImport::fromStaticLink(link(QStringLiteral("B 2")))};
    ASSERT_TRUE(provider.replaceServers(held, fresh));
    ASSERT_TRUE(provider.changeSni(held, QStringLiteral("sni.example")));
    const VpnKeyPtr now = provider.vpnKeys().first();
    EXPECT_NE(now, held);
    EXPECT_EQ(now->id, held->id);
    EXPECT_EQ(now->title, QStringLiteral("A"));
    EXPECT_EQ(now->vlessStatics, fresh);
    EXPECT_EQ(now->overrideSni, QStringLiteral("sni.example"));
    EXPECT_EQ(held->toJson(), heldForm);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(storedInFile(), storedList({now}));

    // The other order, from a record taken before both.
    const QList<VlessStaticPtr> later{VpnKeyImport::fromStaticLink(link(QStringLiteral("C 3")))};
    ASSERT_TRUE(provider.changeSni(held, QStringLiteral("other.example")));
    ASSERT_TRUE(provider.replaceServers(held, later));
    EXPECT_EQ(provider.vpnKeys().first()->vlessStatics, later);
    EXPECT_EQ(provider.vpnKeys().first()->overrideSni, QStringLiteral("other.example"));
    EXPECT_EQ(storedInFile(), storedList(provider.vpnKeys()));
    EXPECT_EQ(held->toJson(), heldForm);
}

// The servers a subscription gave belong to the key only while it still has that link: a key
// deleted or given another link while its refresh ran is left as it is, without a notification
// or a write.
TEST_F(VpnKeysProviderTest, ServersOfALinkTheKeyNoLongerHasChangeNothing) {
    const QList<VlessStaticPtr> fresh{VpnKeyImport::fromStaticLink(link(QStringLiteral("B 2")))};
    const struct {
        const char* name;
        std::function<void(VpnKeysProvider&, const VpnKeyPtr&)> meanwhile;
    } cases[] = {
        {"deleted", [](VpnKeysProvider& p, const VpnKeyPtr& key) { p.deleteKey(*key); }},
        {"another link",
         [](VpnKeysProvider& p, const VpnKeyPtr& key) {
             auto edited = std::make_shared<VpnKeyNew>(*key);
             edited->subscriptionLink = QStringLiteral("https://sub.example.net/other");
             p.changeKey(edited);
         }},
        {"no link any more",
         [](VpnKeysProvider& p, const VpnKeyPtr& key) {
             auto edited = std::make_shared<VpnKeyNew>(*key);
             edited->subscriptionLink.reset();
             p.changeKey(edited);
         }},
    };
    for (const auto& c : cases) {
        QFile::remove(Preferences().filePath());
        Preferences prefs;
        Started started(prefs);
        VpnKeysProvider& provider = *started.provider;
        ASSERT_TRUE(provider.addKey(subscribedKey()));
        const VpnKeyPtr refreshed = provider.vpnKeys().first();
        c.meanwhile(provider, refreshed);
        const QString text = provider.storedText();
        const QByteArray file = TestEnv::readFile(prefs.filePath());
        QSignalSpy changed(&provider, &VpnKeysProvider::changed);

        EXPECT_FALSE(provider.replaceServers(refreshed, fresh)) << c.name;
        EXPECT_EQ(changed.size(), 0) << c.name;
        EXPECT_EQ(provider.storedText(), text) << c.name;
        EXPECT_EQ(TestEnv::readFile(prefs.filePath()), file) << c.name;
    }
}

// A key loaded from the file is written again, when something else in the list changes, exactly
// as its fields give it, whatever spelling of the same JSON the file held; and once it changes,
// its new form is what is written.
TEST_F(VpnKeysProviderTest, LoadedKeysAreWrittenFromTheirFieldsAndTheirChangesReachTheFile) {
    const VpnKeyPtr a = makeKey(QStringLiteral("A"));
    const VpnKeyPtr b = makeKey(QStringLiteral("B/\u00e9 \"quoted\""));
    const json list = json::array({a->toJson(), b->toJson()});
    std::string escapedSlashes = list.dump();
    for (size_t at = 0; (at = escapedSlashes.find('/', at)) != std::string::npos; at += 2) {
        escapedSlashes.replace(at, 1, "\\/");
    }
    const struct {
        const char* name;
        std::string stored;
    } cases[] = {
        {"as written", list.dump()},
        {"indented", list.dump(2)},
        {"escaped slashes", escapedSlashes},
    };
    for (const auto& c : cases) {
        storeOnly(c.stored);
        Preferences prefs;
        Started started(prefs);
        VpnKeysProvider& provider = *started.provider;
        ASSERT_EQ(titles(provider.vpnKeys()), titles({a, b})) << c.name;

        ASSERT_TRUE(provider.changeSni(provider.vpnKeys()[1], QStringLiteral("sni.example")))
            << c.name;
        EXPECT_EQ(storedInFile(), storedList(provider.vpnKeys())) << c.name;
        EXPECT_EQ(provider.vpnKeys()[1]->toJson()["overrideSni"], "sni.example") << c.name;

        auto edited = std::make_shared<VpnKeyNew>(*provider.vpnKeys()[0]);
        edited->title = QStringLiteral("A2");
        ASSERT_TRUE(provider.changeKey(edited)) << c.name;
        EXPECT_EQ(storedInFile(), storedList(provider.vpnKeys())) << c.name;
        EXPECT_EQ(provider.storedText(), storedList(provider.vpnKeys())) << c.name;

        // Nothing was kept aside: every entry read back as it was.
        const json doc = json::parse(TestEnv::readFile(prefs.filePath()).toStdString());
        EXPECT_EQ(doc.size(), 1u) << c.name;
    }
}
