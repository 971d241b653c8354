#pragma once

#include <QLoggingCategory>

// The developer console: one logging category per subsystem, so that QT_LOGGING_RULES can
// quieten one of them ("talvo.connection.debug=false"), and one message handler for both
// programs. Nothing written here is kept; the log file (core/log.h) is what support reads.
Q_DECLARE_LOGGING_CATEGORY(talvoPlatform)
Q_DECLARE_LOGGING_CATEGORY(talvoCore)
Q_DECLARE_LOGGING_CATEGORY(talvoKeys)
Q_DECLARE_LOGGING_CATEGORY(talvoBackend)
Q_DECLARE_LOGGING_CATEGORY(talvoConnection)
Q_DECLARE_LOGGING_CATEGORY(talvoUi)

namespace Console {

// Installed first thing by both programs. Each message is written to standard error as one line
// of its text alone, whatever its category, as the console read before there were categories
// (tests read the command-line program's standard error); QT_MESSAGE_PATTERN still adds the
// category or time when a developer wants them. Standard error, never the system journal.
void installMessageHandler();

}  // namespace Console
