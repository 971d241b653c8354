// The preferences file as the store reads it, then one write, which must keep the file
// readable with every member it could not read carried through.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "core/preferences.h"
#include "fuzz_support.h"

namespace {

QString filePath() {
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("shared_preferences.json"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = filePath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::abort();
        }
        file.write(FuzzSupport::bytes(data, size));
    }
    Preferences preferences(path);
    if (!preferences.open()) {
        return 0;
    }
    (void)preferences.readVlessSortType();
    (void)preferences.readConnectMode();
    (void)preferences.readIsReceiveBetaVersion();
    (void)preferences.readLocale();
    (void)preferences.readSnis();
    const QString keys[] = {Preferences::keyVpnKeysNew, Preferences::keyVpnKeysLegacy,
                            Preferences::keyLastTag, Preferences::keyVpnKeysUnconverted};
    for (const QString& key : keys) {
        (void)preferences.value(key);
    }
    const std::optional<QString> legacy = preferences.value(Preferences::keyVpnKeysLegacy);
    if (!preferences.writeLastTag(QStringLiteral("tag-1"))) {
        return 0;
    }
    // What was written reads back: the new value, and what was there before untouched.
    Preferences reread(path);
    if (!reread.open() || reread.value(Preferences::keyLastTag) != QStringLiteral("tag-1") ||
        reread.value(Preferences::keyVpnKeysLegacy) != legacy) {
        std::abort();
    }
    for (const QString& copy : reread.damagedCopies()) {
        QFile::remove(QFileInfo(path).dir().filePath(copy));
    }
    return 0;
}
