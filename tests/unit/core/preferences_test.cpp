/*
 * Checks the preferences store against a real file, including files that are damaged, empty,
 * unreadable or cut off by a killed writer. A test typically puts a file in place or writes
 * through one Preferences object, then reads with a second one, so that the answer comes from the
 * disk and not from memory. Two outcomes are kept apart throughout: damaged content is set aside
 * and the store goes on, while a file it cannot read is left alone and writing is refused.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "core/preferences.h"
#include "support/test_env.h"

#include <sys/stat.h>
#include <functional>
#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

namespace {

// Relative to the test environment's folder; the store's own filePath() is compared with the two
// joined together.
const QString prefsPath = QStringLiteral(".local/share/Talvo/talvovpn/shared_preferences.json");

// The last argument turns exceptions off: text that is not JSON gives a discarded value, so a
// broken file fails the comparison instead of throwing out of the test.
json fileJson(const QString& path) {
    return json::parse(TestEnv::readFile(path).toStdString(), nullptr, false);
}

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
    // No stored list reads as an empty list, which differs from the missing value that a malformed
    // one gives in MalformedSnisFailToRead.
    EXPECT_EQ(prefs.readSnis(), QStringList{});
    EXPECT_FALSE(prefs.value(Preferences::keyVpnKeysNew).has_value());
    EXPECT_FALSE(QFile::exists(prefs.filePath()));  // reading never creates the file
}

// One value is stored under three keys at once, and each reader accepts just its own exact
// spelling. So proxy changes the mode but leaves the sort order and the beta flag at their
// defaults, and PROXY changes nothing.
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
        // The file stays between rounds, so all three keys are overwritten each time; a key left
        // out would still hold the previous round's value.
        prefs.setValue(Preferences::keyVlessSortingType, v);
        prefs.setValue(Preferences::keyConnectingMode, v);
        prefs.setValue(Preferences::keyIsReceiveBetaVersion, v);
        Preferences reread;  // a new run reads the file back
        EXPECT_EQ(reread.readVlessSortType(), c.sort) << c.value;
        EXPECT_EQ(reread.readConnectMode(), c.mode) << c.value;
        EXPECT_EQ(reread.readIsReceiveBetaVersion(), c.beta) << c.value;
    }
}

// These names are the stored format: renaming one would make files written earlier read as
// defaults.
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
    // The list is kept as JSON text inside a string value, so in the file its quotes are escaped
    // once more.
    EXPECT_EQ(reread.value(Preferences::keySnis), QStringLiteral(R"(["a.example","b.example"])"));
    EXPECT_EQ(reread.readSnis(),
              (QStringList{QStringLiteral("a.example"), QStringLiteral("b.example")}));
}

// The three texts fail for different reasons: not JSON, an object instead of an array, and an
// array with a number in it. One wrong element rejects the whole list, so the last case does not
// read as a list holding just "a".
TEST(Preferences, MalformedSnisFailToRead) {
    for (const char* text : {"not json", "{\"a\":1}", "[\"a\", 2]"}) {
        Preferences prefs;
        prefs.setValue(Preferences::keySnis, QString::fromUtf8(text));
        EXPECT_FALSE(prefs.readSnis().has_value()) << text;
    }
}

TEST(Preferences, DamagedFileIsKeptAsideAndTheRunGoesOn) {
    // Cut off inside a string, as a file would be if its writing had stopped halfway.
    const QByteArray damaged = R"({"vpn-keys-new": "[{\"id\": )";
    {
        // Created before the damaged file is written, so the first read has to be what opens the
        // file, not the constructor.
        Preferences prefs;
        TestEnv::writeFile(prefsPath, damaged);
        ASSERT_EQ(prefs.filePath(), TestEnv::dir() + QLatin1Char('/') + prefsPath);
        EXPECT_EQ(prefs.readConnectMode(), ConnectMode::vpn);
        ASSERT_EQ(prefs.damagedCopies().size(), 1);
        EXPECT_EQ(TestEnv::readFile(prefs.damagedCopies()[0]), damaged);
        // The damaged file leaves its place, which frees the path for the fresh file that the next
        // write creates.
        EXPECT_FALSE(QFile::exists(prefs.filePath()));
        prefs.writeConnectMode(ConnectMode::proxy);
    }
    Preferences next;
    EXPECT_EQ(next.readConnectMode(), ConnectMode::proxy);

    // Each later damaged file gets a dated copy of its own, the newest first.
    TestEnv::writeFile(prefsPath, "[1]");
    Preferences third;
    EXPECT_FALSE(third.value(Preferences::keyConnectingMode).has_value());
    const QStringList copies = third.damagedCopies();
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(TestEnv::readFile(copies[0]), QByteArray("[1]"));
    EXPECT_EQ(TestEnv::readFile(copies[1]), damaged);
}

TEST(Preferences, AFewDamagedCopiesAreKeptAndAFolderInTheWayIsNeverACauseToDelete) {
    const QString path = Preferences().filePath();
    // A folder where the old single copy used to go, and a folder that looks like a copy.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".damaged")));
    // The name fits the pattern of a copy, so code that clears old copies by name alone would try
    // to remove it or count it against the limit.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".damaged-0")));
    // Two rounds more than are kept, so the copies numbered 0 and 1 are pushed out and "damaged 2"
    // is the oldest left, at the end of the list.
    for (int i = 0; i < Preferences::damagedCopiesKept + 2; ++i) {
        const QByteArray damaged = "damaged " + QByteArray::number(i);
        TestEnv::writeFile(prefsPath, damaged);
        Preferences prefs;
        EXPECT_TRUE(prefs.open()) << i;
        EXPECT_EQ(TestEnv::readFile(prefs.damagedCopies().value(0)), damaged) << i;
    }
    const QStringList copies = Preferences().damagedCopies();
    // Neither folder may be counted, or fewer real copies would remain.
    ASSERT_EQ(copies.size(), Preferences::damagedCopiesKept);
    EXPECT_EQ(TestEnv::readFile(copies.last()), QByteArray("damaged 2"));
    EXPECT_TRUE(QFileInfo(path + QStringLiteral(".damaged")).isDir());
    EXPECT_TRUE(QFileInfo(path + QStringLiteral(".damaged-0")).isDir());
}

TEST(Preferences, AnEmptyFileIsNeverKeptAsADamagedCopy) {
    // An empty file holds nothing to recover; a copy of it would push out a copy with keys.
    for (int i = 0; i < Preferences::damagedCopiesKept; ++i) {
        // Fills the copies up to the limit, so that a single extra one would push out "damaged 0".
        TestEnv::writeFile(prefsPath, "damaged " + QByteArray::number(i));
        ASSERT_TRUE(Preferences().open());
    }
    const QStringList copies = Preferences().damagedCopies();
    TestEnv::writeFile(prefsPath, "");
    Preferences prefs;
    EXPECT_TRUE(prefs.open());
    EXPECT_FALSE(prefs.value(Preferences::keyConnectingMode).has_value());
    // The same names in the same order: nothing was added and nothing was dropped.
    EXPECT_EQ(prefs.damagedCopies(), copies);
    EXPECT_EQ(TestEnv::readFile(copies.last()), QByteArray("damaged 0"));
    // An empty file must not block the store either; it is written over like a missing one.
    EXPECT_TRUE(prefs.writeConnectMode(ConnectMode::proxy));
    EXPECT_EQ(Preferences().readConnectMode(), ConnectMode::proxy);
}

TEST(Preferences, ANewFileIsTheOwnersAloneAndAModeTheUserSetIsKept) {
    // The mask drops the file type and leaves the permission bits. A failed stat gives 0, which
    // matches neither expected mode.
    const auto mode = [](const QString& path) {
        struct stat info {};
        return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0u;
    };
    // With the usual mask, a file created too openly could still end up as 0600. Clearing it shows
    // the mode the store itself asks for.
    const mode_t before = umask(0);
    Preferences prefs;
    EXPECT_TRUE(prefs.writeConnectMode(ConnectMode::proxy));
    EXPECT_EQ(mode(prefs.filePath()), 0600u);
    ASSERT_EQ(chmod(QFile::encodeName(prefs.filePath()).constData(), 0640), 0);
    // A write that puts a new file in the old one's place would bring back 0600 unless it carried
    // the mode over.
    EXPECT_TRUE(prefs.writeConnectMode(ConnectMode::vpn));
    EXPECT_EQ(mode(prefs.filePath()), 0640u);
    // The mask belongs to the whole process, so it is put back for the tests that follow.
    umask(before);
}

// A write has to carry along members it does not understand, such as those of a newer version,
// instead of saving just the texts it knows.
TEST(Preferences, MembersThatAreNotTextsSurviveWrites) {
    const QByteArray stored =
        R"({"vpn-keys-new":[{"id":"x"}],"future":{"a":[1,2]},"count":5,"Connecting-mode":"proxy"})";
    const QString path = TestEnv::writeFile(prefsPath, stored);
    {
        Preferences prefs;
        EXPECT_EQ(prefs.readConnectMode(), ConnectMode::proxy);
        // A member that is not a string reads as absent, although it is still in the file.
        EXPECT_FALSE(prefs.value(Preferences::keyVpnKeysNew).has_value());
        // Writes an unrelated key, so a change to the other members could come only from saving
        // the document again.
        ASSERT_TRUE(prefs.writeLastTag(QStringLiteral("t")));
    }
    json doc = fileJson(path);
    EXPECT_EQ(doc["future"], json::parse(R"({"a":[1,2]})"));
    EXPECT_EQ(doc["count"], 5);
    EXPECT_EQ(doc["vpn-keys-new"], json::parse(R"([{"id":"x"}])"));

    // Replacing a member the store cannot read keeps the old one under a name of its own.
    Preferences prefs;
    // This time the key being written is itself the unreadable one, so the old array would be lost
    // if it were simply replaced.
    ASSERT_TRUE(prefs.setValue(Preferences::keyVpnKeysNew, QStringLiteral("[]")));
    doc = fileJson(path);
    EXPECT_EQ(doc["vpn-keys-new"], "[]");
    int kept = 0;
    for (const auto& [name, value] : doc.items()) {
        // The test fixes only the start of the name, so it searches the members instead of looking
        // one up.
        if (QString::fromStdString(name).startsWith(QLatin1String("vpn-keys-new.kept-"))) {
            ++kept;
            EXPECT_EQ(value, json::parse(R"([{"id":"x"}])"));
        }
    }
    EXPECT_EQ(kept, 1);
}

// Opening a FIFO for reading normally waits until something writes to it, so a store that opened
// it without checking could hang at startup. The other case is one byte above the size limit.
TEST(Preferences, FilesItCannotReadAreLeftAsTheyAreAndNeverWaitedFor) {
    const QString path = Preferences().filePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const struct {
        const char* name;
        std::function<bool()> make;
    } cases[] = {
        {"FIFO", [&] { return mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        {"too large",
         [&] {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.resize(Preferences::fileLimit + 1);
         }},
    };
    for (const auto& c : cases) {
        QFile::remove(path);
        ASSERT_TRUE(c.make()) << c.name;
        Preferences prefs;
        EXPECT_FALSE(prefs.open()) << c.name;
        EXPECT_FALSE(prefs.openError().isEmpty()) << c.name;
        EXPECT_FALSE(prefs.value(Preferences::keyConnectingMode).has_value()) << c.name;
        // Refusing the write matters as much as the failed read: a new file saved here would
        // replace content the store has never seen.
        EXPECT_FALSE(prefs.writeConnectMode(ConnectMode::proxy)) << c.name;
        EXPECT_TRUE(prefs.damagedCopies().isEmpty()) << c.name;
        EXPECT_TRUE(QFileInfo::exists(path)) << c.name;
    }
}

// A writer killed at any moment leaves either the old or the new file, never a torn one.
TEST(Preferences, KilledWriterNeverLosesKeys) {
    // A value of 200002 characters makes each write long enough for the kill to have a chance of
    // landing in the middle of it.
    const QString keys =
        QStringLiteral("[") + QString(200000, QLatin1Char('k')) + QStringLiteral("]");
    Preferences seed;
    ASSERT_TRUE(seed.setValue(Preferences::keyVpnKeysNew, keys));

    const QString writer = QStringLiteral(TALVO_BIN_DIR "/talvo_prefs_writer");
    for (int round = 0; round < 12; ++round) {
        QProcess proc;
        proc.start(writer, {seed.filePath(), QString::number(round)});
        ASSERT_TRUE(proc.waitForStarted());
        // The delay grows from 2 ms in round 0 to 18.5 ms in round 11, so the kill falls at
        // different points of the writer's work.
        QThread::usleep(static_cast<unsigned long>(2000 + round * 1500));
        // On Unix this sends SIGKILL, which the writer cannot catch, so it gets no chance to
        // finish or tidy up.
        proc.kill();
        // Waits until the writer is gone, so that nothing changes the file while it is being read.
        proc.waitForFinished();
        Preferences reread(seed.filePath());
        const auto stored = reread.value(Preferences::keyVpnKeysNew);
        ASSERT_TRUE(stored.has_value()) << "round " << round;
        EXPECT_EQ(*stored, keys) << "round " << round;
        // A torn file would have been set aside as damaged, so an empty list shows that none was
        // found.
        EXPECT_TRUE(reread.damagedCopies().isEmpty()) << "round " << round;
    }
}
