/*
 * Turns the fuzzer's raw input into Qt values and readies Qt for the targets; both conversions
 * copy, so their results may outlive the input buffer.
 */
#include "fuzz_support.h"

#include <QCoreApplication>

namespace FuzzSupport {

QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

QString text(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

void ensureApplication() {
    if (QCoreApplication::instance()) {
        return;
    }
    // Static, because QCoreApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "talvo-fuzz";
    static char* argv[] = {name, nullptr};
    // Lives for the whole run of the fuzzer, as in any Qt program.
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

void silenceQtMessages() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

}  // namespace FuzzSupport
