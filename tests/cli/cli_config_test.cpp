// talvovpn-cli prints exactly the bytes a connect writes to the configuration files.
#include <gtest/gtest.h>

#include "cli_process.h"
#include "support/test_env.h"
#include "unit/connection/connection_test_files.h"

using namespace ConnectionTestFiles;

namespace {

// Without the connectivity check address, xray-config has nothing to write into the document.
CliRun cli(const QStringList& args, bool withProbeUrl = true) {
    // The empty second argument is the tool's standard input. The settings given here replace
    // runCli's default ones entirely, so "{}" leaves every setting unset.
    return runCli(
        args, {},
        withProbeUrl ? "{\"connectivityCheckUrl\": \"http://probe.test/generate_204\"}" : "{}");
}

// Both cases use the same key and ports, so --proxy alone decides which golden document is
// expected.
TEST(CliConfig, XrayConfigPrintsTheDocument) {
    const struct {
        QStringList args;
        const char* golden;
    } cases[] = {
        {{QStringLiteral("--proxy")}, "xray_mixed_proxy.json"},
        {{}, "xray_mixed_vpn.json"},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(QStringList{QStringLiteral("xray-config"), QStringLiteral("--key"),
                                           dataPath(QStringLiteral("key_mixed.json")),
                                           QStringLiteral("--inbound"), QStringLiteral("13500"),
                                           QStringLiteral("--api"), QStringLiteral("13501")} +
                               c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // Compares the raw bytes rather than the decoded text, so a changed line ending or an
        // invalid UTF-8 sequence also fails.
        EXPECT_EQ(run.outBytes, read(goldenPath(QString::fromLatin1(c.golden)))) << c.golden;
    }
}

// This command needs no key: the two ports are all it is given.
TEST(CliConfig, SingBoxConfigPrintsTheDocument) {
    const CliRun run =
        cli({QStringLiteral("singbox-config"), QStringLiteral("--inbound"), QStringLiteral("13500"),
             QStringLiteral("--controller"), QStringLiteral("13777")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.outBytes, read(goldenPath(QStringLiteral("singbox.json"))));
}

// Covers both kinds of failure: a document that cannot be made exits with 1, an argument that
// cannot be read with 2. Standard output stays empty in each, so a caller that redirects it to a
// file never gets half a document.
TEST(CliConfig, FailuresPrintNothingOnStandardOutput) {
    const QStringList xray{QStringLiteral("xray-config"),
                           QStringLiteral("--key"),
                           dataPath(QStringLiteral("key_mixed.json")),
                           QStringLiteral("--inbound"),
                           QStringLiteral("13500"),
                           QStringLiteral("--api"),
                           QStringLiteral("13501")};
    // The arguments are the ones that succeed above in VPN mode, so only the missing address can
    // be the cause.
    const CliRun noProbe = cli(xray, /*withProbeUrl=*/false);
    EXPECT_EQ(noProbe.exitCode, 1);
    EXPECT_TRUE(noProbe.err.startsWith("Xray configuration generation failed: "))
        << noProbe.err.toStdString();
    EXPECT_TRUE(noProbe.out.isEmpty());

    // Well-formed JSON, but the id is a number and nothing else is there, so the failure comes
    // from reading the key and not from parsing the text.
    TestEnv::writeFile(QStringLiteral("broken.json"), "{\"id\": 5}");
    const CliRun broken =
        cli({QStringLiteral("xray-config"), QStringLiteral("--key"),
             TestEnv::dir() + QStringLiteral("/broken.json"), QStringLiteral("--inbound"),
             QStringLiteral("1"), QStringLiteral("--api"), QStringLiteral("2")});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(broken.out.isEmpty());

    // The port is not a number, which is a usage error, hence 2 and not 1.
    const CliRun noPort =
        cli({QStringLiteral("singbox-config"), QStringLiteral("--inbound"), QStringLiteral("x"),
             QStringLiteral("--controller"), QStringLiteral("13777")});
    EXPECT_EQ(noPort.exitCode, 2);
    EXPECT_TRUE(noPort.out.isEmpty());
}

}  // namespace
