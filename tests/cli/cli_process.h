#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What one run of the real talvovpn-cli gave.
struct CliRun {
    int exitCode = -1;  // -1 when it did not exit normally
    QString out;
    QString err;
    QByteArray outBytes;  // standard output exactly as written
};

// How the tool is started: its standard input and deployment file may be files of any kind.
struct CliStart {
    QString inputFile;       // empty: the bytes given
    QString deploymentPath;  // empty: a fresh file with the settings given
};

// Runs the real tool with this case's HOME (inherited) and `deployment` as its deployment
// settings, writes `input` to its standard input and closes it, and waits for its end with the
// event loop running, so that servers of the test can answer meanwhile.
CliRun runCli(const QStringList& args, const QByteArray& input = {},
              const QByteArray& deployment = R"({"defaultSni": "default.example"})",
              const CliStart& start = {});
