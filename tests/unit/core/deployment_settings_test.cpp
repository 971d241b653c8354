/*
 * Checks how DeploymentSettings::load turns a JSON file into settings: members of the expected
 * type are taken, absent or wrongly typed ones stay empty, and an unusable file gives an error.
 * The first test uses the load without arguments, which finds the file through
 * TALVOVPN_DEPLOYMENT; the others pass a path and get a Result. The last two read files of the
 * repository itself, so editing those files can fail a test here.
 */
#include <gtest/gtest.h>

#include "core/deployment_settings.h"
#include "support/test_env.h"

TEST(DeploymentSettings, ReadsMembersLeavesTheRestAbsent) {
    const QString path = TestEnv::writeFile(QStringLiteral("deployment.json"), R"(
        // comments are allowed
        {
          "baseUrls": ["https://a.example", 3, "https://b.example"],
          "listsSecretCode": "code",
          "defaultSni": 42,
          "subscriptionMirrorHosts": "not a list",
          "updateServerHost": "127.0.0.1:2222" /* block comment */
        })");
    // Set only around the load and removed before the first expectation, so that later tests in
    // the same process do not pick up this file.
    qputenv("TALVOVPN_DEPLOYMENT", path.toUtf8());
    const DeploymentSettings s = DeploymentSettings::load();
    qunsetenv("TALVOVPN_DEPLOYMENT");

    // The number 3 between the two addresses is dropped alone; the strings around it stay, in
    // their order.
    EXPECT_EQ(s.baseUrls, (QStringList{QStringLiteral("https://a.example"),
                                       QStringLiteral("https://b.example")}));
    EXPECT_EQ(s.listsSecretCode, QStringLiteral("code"));
    EXPECT_EQ(s.updateServerHost, QStringLiteral("127.0.0.1:2222"));
    EXPECT_FALSE(s.defaultSni.has_value());  // wrong type: absent, not invented
    EXPECT_TRUE(s.subscriptionMirrorHosts.isEmpty());
    EXPECT_FALSE(s.appSecret.has_value());
}

TEST(DeploymentSettings, MissingOrBrokenFileGivesEmptySettings) {
    // The empty entry stands for a file that does not exist. The others are JSON that breaks off,
    // and valid JSON whose top level is an array instead of an object.
    for (const QByteArray& content : {QByteArray(), QByteArray("{ broken"), QByteArray("[1, 2]")}) {
        QString path = QStringLiteral("absent.json");
        if (!content.isEmpty()) {
            path = TestEnv::writeFile(QStringLiteral("d.json"), content);
        }
        const Result<DeploymentSettings> loaded = DeploymentSettings::load(path);
        // Falls back to empty settings, so the expectations below can run after a failed load too.
        const DeploymentSettings s = loaded.value_or(DeploymentSettings{});
        const QString error = loaded ? QString() : loaded.error().text;
        EXPECT_TRUE(s.baseUrls.isEmpty()) << content.constData();
        EXPECT_FALSE(s.versionCheckUrl.has_value());
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains(QStringLiteral("broken")));  // never quotes the content
    }
}

TEST(DeploymentSettings, ExampleFileInTheRepositoryParses) {
    const DeploymentSettings s =
        DeploymentSettings::load(QStringLiteral(TALVO_SOURCE_DIR "/deployment.example.json"))
            .value();
    EXPECT_EQ(s.baseUrls.size(), 3);
    EXPECT_TRUE(s.faqUrl.has_value());
    EXPECT_TRUE(s.maskingExampleSite.has_value());
    EXPECT_TRUE(s.qrSecretCode.has_value());
}

TEST(DeploymentSettings, TheSettingsForAnyProviderConnectAndFetchLinksAtTheirOwnHost) {
    // What scripts/run uses without a deployment file: the connection needs the check address;
    // without mirror hosts and a backend every subscription link is fetched where it points.
    const Result<DeploymentSettings> loaded = DeploymentSettings::load(
        QStringLiteral(TALVO_SOURCE_DIR "/scripts/deployment.any-provider.json"));
    const DeploymentSettings s = loaded.value_or(DeploymentSettings{});
    const QString error = loaded ? QString() : loaded.error().text;
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // An assertion, because the next line dereferences the optional.
    ASSERT_TRUE(s.connectivityCheckUrl.has_value());
    EXPECT_TRUE(s.connectivityCheckUrl->endsWith(QStringLiteral("/generate_204")));
    EXPECT_TRUE(s.subscriptionMirrorHosts.isEmpty());
    EXPECT_TRUE(s.baseUrls.isEmpty());
}
