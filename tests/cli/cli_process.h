#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

// The tool as a script would run it: events read from standard output line by line.
class ConnectRun {
public:
    // `launcher`, when given, starts the tool (strace, say); `extra` adds to the environment.
    ConnectRun(const QStringList& args, const QString& deploymentPath,
               const QStringList& launcher = {},
               const QProcessEnvironment& extra = QProcessEnvironment()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALVOVPN_DEPLOYMENT"), deploymentPath);
        env.insert(extra);
        process.setProcessEnvironment(env);
        const QStringList command =
            launcher + QStringList{TALVO_BIN_DIR "/talvovpn-cli", QStringLiteral("connect")} + args;
        process.start(command.first(), command.mid(1));
        EXPECT_TRUE(process.waitForStarted());
    }
    ~ConnectRun() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Every event so far; every line must be one JSON object.
    const std::vector<nlohmann::ordered_json>& events() {
        partial += process.readAllStandardOutput();
        qsizetype newline;
        while ((newline = partial.indexOf('\n')) >= 0) {
            const QByteArray line = partial.left(newline);
            partial.remove(0, newline + 1);
            parsed.push_back(nlohmann::ordered_json::parse(line.toStdString(), nullptr, false));
            EXPECT_TRUE(parsed.back().is_object()) << line.toStdString();
        }
        return parsed;
    }

    std::vector<std::string> states() {
        std::vector<std::string> walk;
        for (const nlohmann::ordered_json& event : events()) {
            if (event.value("event", "") == "state") {
                walk.push_back(event["state"]);
            }
        }
        return walk;
    }

    // Waits for an event that satisfies `wanted` and gives it (an empty object if none
    // came). The test's loop runs meanwhile, so its servers answer.
    // `since`: only events after the first `since` ones count (see sent()).
    nlohmann::ordered_json waitFor(const std::function<bool(const nlohmann::ordered_json&)>& wanted,
                                   int ms = 10000, size_t since = 0) {
        nlohmann::ordered_json found = nlohmann::ordered_json::object();
        (void)QTest::qWaitFor(
            [&] {
                const auto& all = events();
                for (size_t i = since; i < all.size(); ++i) {
                    if (all[i].is_object() && wanted(all[i])) {
                        found = all[i];
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }

    nlohmann::ordered_json waitForState(const std::string& state) {
        return waitFor([&](const nlohmann::ordered_json& e) {
            return e["event"] == "state" && e["state"] == state;
        });
    }

    void send(const QByteArray& line) { process.write(line + '\n'); }
    // Sends a command and gives the number of events so far, for a waitFor() of what follows.
    size_t sent(const QByteArray& line) {
        const size_t before = events().size();
        send(line);
        return before;
    }

    // The exit code, or -1 when it did not end by itself in time.
    int waitForExit(int ms = 10000) {
        (void)QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, ms);
        events();
        if (process.state() != QProcess::NotRunning ||
            process.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return process.exitCode();
    }

    QString standardError() { return QString::fromUtf8(process.readAllStandardError()); }

    QProcess process;

private:
    QByteArray partial;
    std::vector<nlohmann::ordered_json> parsed;
};
