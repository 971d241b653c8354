#include "platform/console.h"

#include <cstdio>

Q_LOGGING_CATEGORY(talvoPlatform, "talvo.platform")
Q_LOGGING_CATEGORY(talvoCore, "talvo.core")
Q_LOGGING_CATEGORY(talvoKeys, "talvo.keys")
Q_LOGGING_CATEGORY(talvoBackend, "talvo.backend")
Q_LOGGING_CATEGORY(talvoConnection, "talvo.connection")
Q_LOGGING_CATEGORY(talvoUi, "talvo.ui")

namespace {

void writeLine(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QString line = qFormatLogMessage(type, context, message);
    // A pattern whose conditions leave nothing to print asks for no line at all.
    if (line.isNull()) {
        return;
    }
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

namespace Console {

void installMessageHandler() {
    // QT_MESSAGE_PATTERN, when set, takes precedence over this.
    qSetMessagePattern(QStringLiteral("%{message}"));
    qInstallMessageHandler(&writeLine);
}

}  // namespace Console
