/*
 * Starts the built tool as a child process with a chosen environment and standard input, then
 * collects its exit code and both output streams once it has ended.
 */
#include "cli_process.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include "support/test_env.h"

CliRun runCli(const QStringList& args, const QByteArray& input, const QByteArray& deployment,
              const CliStart& start) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALVOVPN_DEPLOYMENT"),
               start.deploymentPath.isEmpty()
                   ? TestEnv::writeFile(QStringLiteral("deployment.json"), deployment)
                   : start.deploymentPath);
    process.setProcessEnvironment(env);
    if (!start.inputFile.isEmpty()) {
        process.setStandardInputFile(start.inputFile);
    }
    process.start(QStringLiteral(TALVO_BIN_DIR "/talvovpn-cli"), args);
    EXPECT_TRUE(process.waitForStarted());
    // Closing the channel gives the tool its end of input; a command that reads to the end would
    // otherwise wait on. An input file takes the place of this pipe.
    if (start.inputFile.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000));
    CliRun run;
    // After a crash exitCode() has no meaning, so -1 stands in.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.outBytes = process.readAllStandardOutput();
    run.out = QString::fromUtf8(run.outBytes);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
