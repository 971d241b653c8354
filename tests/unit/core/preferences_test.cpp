#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "core/preferences.h"
#include "support/test_env.h"

namespace {

struct Stored {
    const char* key;
    const char* value;  // nullptr: absent
};

}  // namespace

TEST(Preferences, FreshInstallDefaults) {
    Preferences prefs;
    EXPECT_EQ(prefs.readVlessSortType(), VlessSortType::byPing);
    EXPECT_EQ(prefs.readConnectMode(), ConnectMode::vpn);
    EXPECT_FALSE(prefs.readIsReceiveBetaVersion());
    EXPECT_FALSE(prefs.readLocale().has_value());
    EXPECT_EQ(prefs.readSnis(), QStringList{});
    EXPECT_FALSE(prefs.value(Preferences::keyVpnKeysNew).has_value());
    EXPECT_FALSE(QFile::exists(prefs.filePath()));  // reading never creates the file
}

TEST(Preferences, ReadingRules) {
    struct Case {
        const char* value;
        VlessSortType sort;
        ConnectMode mode;
        bool beta;
    } cases[] = {
        {"byAlphabet", VlessSortType::byAlphabet, ConnectMode::vpn, false},
        {"byPing", VlessSortType::byPing, ConnectMode::vpn, false},
        {"proxy", VlessSortType::byPing, ConnectMode::proxy, false},
        {"PROXY", VlessSortType::byPing, ConnectMode::vpn, false},
        {"ByAlphabet", VlessSortType::byPing, ConnectMode::vpn, false},
        {"true", VlessSortType::byPing, ConnectMode::vpn, true},
        {"True", VlessSortType::byPing, ConnectMode::vpn, false},
        {"", VlessSortType::byPing, ConnectMode::vpn, false},
    };
    for (const auto& c : cases) {
        Preferences prefs;
        const QString v = QString::fromUtf8(c.value);
        prefs.setValue(Preferences::keyVlessSortingType, v);
        prefs.setValue(Preferences::keyConnectingMode, v);
        prefs.setValue(Preferences::keyIsReceiveBetaVersion, v);
        Preferences reread;  // a new run reads the file back
        EXPECT_EQ(reread.readVlessSortType(), c.sort) << c.value;
        EXPECT_EQ(reread.readConnectMode(), c.mode) << c.value;
        EXPECT_EQ(reread.readIsReceiveBetaVersion(), c.beta) << c.value;
    }
}

TEST(Preferences, WritersStoreValueNames) {
    Preferences prefs;
    prefs.writeVlessSortType(VlessSortType::byAlphabet);
    prefs.writeConnectMode(ConnectMode::proxy);
    prefs.writeIsReceiveBetaVersion(true);
    prefs.writeLocale(QStringLiteral("English"));
    prefs.writeLastTag(QStringLiteral("tag-1"));
    prefs.writeSnis({QStringLiteral("a.example"), QStringLiteral("b.example")});
    Preferences reread;
    EXPECT_EQ(reread.value(Preferences::keyVlessSortingType), QStringLiteral("byAlphabet"));
    EXPECT_EQ(reread.value(Preferences::keyConnectingMode), QStringLiteral("proxy"));
    EXPECT_EQ(reread.value(Preferences::keyIsReceiveBetaVersion), QStringLiteral("true"));
    EXPECT_EQ(reread.readLocale(), QStringLiteral("English"));
    EXPECT_EQ(reread.value(Preferences::keyLastTag), QStringLiteral("tag-1"));
    EXPECT_EQ(reread.value(Preferences::keySnis), QStringLiteral(R"(["a.example","b.example"])"));
    EXPECT_EQ(reread.readSnis(),
              (QStringList{QStringLiteral("a.example"), QStringLiteral("b.example")}));
}

TEST(Preferences, MalformedSnisFailToRead) {
    for (const char* text : {"not json", "{\"a\":1}", "[\"a\", 2]"}) {
        Preferences prefs;
        prefs.setValue(Preferences::keySnis, QString::fromUtf8(text));
        EXPECT_FALSE(prefs.readSnis().has_value()) << text;
    }
}

TEST(Preferences, DamagedFileIsKeptAsideAndTheRunGoesOn) {
    const QByteArray damaged = R"({"vpn-keys-new": "[{\"id\": )";
    {
        Preferences prefs;
        TestEnv::writeFile(QStringLiteral(".local/share/Talvo/talvovpn/shared_preferences.json"),
                           damaged);
        ASSERT_EQ(prefs.filePath(),
                  TestEnv::dir() +
                      QStringLiteral("/.local/share/Talvo/talvovpn/shared_preferences.json"));
        EXPECT_EQ(prefs.readConnectMode(), ConnectMode::vpn);
        EXPECT_EQ(TestEnv::readFile(prefs.damagedCopyPath()), damaged);
        EXPECT_FALSE(QFile::exists(prefs.filePath()));
        prefs.writeConnectMode(ConnectMode::proxy);
    }
    Preferences next;
    EXPECT_EQ(next.readConnectMode(), ConnectMode::proxy);

    // A second damaged file replaces the older damaged copy.
    TestEnv::writeFile(QStringLiteral(".local/share/Talvo/talvovpn/shared_preferences.json"),
                       "[1]");
    Preferences third;
    EXPECT_FALSE(third.value(Preferences::keyConnectingMode).has_value());
    EXPECT_EQ(TestEnv::readFile(third.damagedCopyPath()), QByteArray("[1]"));
}

// A writer killed at any moment leaves either the old or the new file, never a torn one.
TEST(Preferences, KilledWriterNeverLosesKeys) {
    const QString keys =
        QStringLiteral("[") + QString(200000, QLatin1Char('k')) + QStringLiteral("]");
    Preferences seed;
    ASSERT_TRUE(seed.setValue(Preferences::keyVpnKeysNew, keys));

    const QString writer = QStringLiteral(TALVO_BIN_DIR "/talvo_prefs_writer");
    for (int round = 0; round < 12; ++round) {
        QProcess proc;
        proc.start(writer, {seed.filePath(), QString::number(round)});
        ASSERT_TRUE(proc.waitForStarted());
        QThread::usleep(static_cast<unsigned long>(2000 + round * 1500));
        proc.kill();
        proc.waitForFinished();
        Preferences reread(seed.filePath());
        const auto stored = reread.value(Preferences::keyVpnKeysNew);
        ASSERT_TRUE(stored.has_value()) << "round " << round;
        EXPECT_EQ(*stored, keys) << "round " << round;
        EXPECT_FALSE(QFile::exists(reread.damagedCopyPath())) << "round " << round;
    }
}
