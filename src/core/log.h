#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

// The small diagnostic file "talvovpn.log" in the user's documents folder, kept for support.
// Never raises or reports an error to its callers; its own troubles go to the console.
class Log {
public:
    // A file larger than this when it is opened is deleted and started anew.
    static constexpr qint64 maxSizeBytes = 10485760;

    // Sets the file from the documents folder, restarts an oversized file and creates it.
    static void initFile();

    // Appends one line; opens the file first if nobody has yet.
    static void log(const QString& message);

    // The path in use, or none until initFile has found the documents folder.
    static std::optional<QString> file();

    // "Date: <local time> Message: <message>.\r\n"; microseconds only when they are not zero.
    static QByteArray formatLine(std::chrono::system_clock::time_point when,
                                 const QString& message);

    // Forgets the file, as at the start of a new run. For tests.
    static void resetForTests();

private:
    static std::optional<QString> _file;
};
