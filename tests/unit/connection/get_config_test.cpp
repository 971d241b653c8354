/*
 * Checks the configuration documents GetConfig writes for the two cores, xray and sing-box. Keys
 * are read from the data folder, turned into a document, and compared byte for byte with a golden
 * file, so a change of order or spacing also fails. Further tests parse the document again and
 * check single rules: what the connect mode changes, which servers the balancer may choose, and
 * when no document is made. The JSON type here is ordered_json, which keeps members in the order
 * they were written.
 */
#include "connection/get_config.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "connection_test_files.h"

using namespace ConnectionTestFiles;
using json = nlohmann::ordered_json;

namespace {

// One row of the golden test: `key` names a file in the data folder, `golden` one in the golden
// folder, and isProxy selects the connect mode.
struct XrayCase {
    const char* key;
    bool isProxy;
    const char* golden;
};

// GoogleTest finds this function by the type's namespace and uses it in messages; without it the
// struct would be shown as raw bytes.
void PrintTo(const XrayCase& c, std::ostream* out) {
    *out << c.golden;
}

class XrayDocument : public testing::TestWithParam<XrayCase> {};

// The mixed key holds: "tcp" with a flow, "xhttp" with settings and a non-ASCII path, another
// type ("grpc") with a flow that must not be written, "Russia 3" (excluded), "russia 4" and
// "Belarus" (not excluded: case and substring), "xhttp" without settings, and a non-ASCII title.
TEST_P(XrayDocument, MatchesGoldenFileByteForByte) {
    const XrayCase c = GetParam();
    const VpnKeyPtr k = key(QString::fromLatin1(c.key));
    // The document is built from *k, so a key that could not be read has to end the test here.
    ASSERT_TRUE(k);
    const auto document = GetConfig::xrayVless(*k, 13500, 13501, c.isProxy, probeUrl);
    ASSERT_TRUE(document.has_value()) << document.error().text.toStdString();
    EXPECT_EQ(document.value(), golden(QString::fromLatin1(c.golden), document.value()));
    // The same input always gives the same bytes.
    EXPECT_EQ(GetConfig::xrayVless(*k, 13500, 13501, c.isProxy, probeUrl).value(),
              document.value());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, XrayDocument,
    testing::Values(XrayCase{"key_mixed.json", true, "xray_mixed_proxy.json"},
                    XrayCase{"key_mixed.json", false, "xray_mixed_vpn.json"},
                    XrayCase{"key_all_excluded.json", false, "xray_all_excluded_vpn.json"},
                    XrayCase{"key_no_servers.json", true, "xray_no_servers_proxy.json"}),
    [](const testing::TestParamInfo<XrayCase>& info) {
        // Drops the five characters of ".json": "xray_mixed_proxy.json" gives "xray_mixed_proxy".
        // GoogleTest allows no dot in a test name, and each name must be unique in the suite.
        return std::string(info.param.golden).substr(0, std::string(info.param.golden).size() - 5);
    });

TEST(XrayDocument, ConnectModeChangesOnlyTheProtocolOfTheProxyInbound) {
    const VpnKeyPtr k = key(QStringLiteral("key_mixed.json"));
    ASSERT_TRUE(k);
    json proxy =
        json::parse(GetConfig::xrayVless(*k, 13500, 13501, true, probeUrl).value().toStdString());
    json vpn =
        json::parse(GetConfig::xrayVless(*k, 13500, 13501, false, probeUrl).value().toStdString());
    EXPECT_EQ(proxy["inbounds"][0]["protocol"], "http");
    EXPECT_EQ(vpn["inbounds"][0]["protocol"], "socks");
    // With the one expected difference evened out, the dumps must be equal, member order included.
    proxy["inbounds"][0]["protocol"] = "socks";
    EXPECT_EQ(proxy.dump(), vpn.dump());
}

TEST(XrayDocument, BalancerLeavesOutExcludedServersButTheObservatoryProbesAll) {
    const VpnKeyPtr k = key(QStringLiteral("key_mixed.json"));
    ASSERT_TRUE(k);
    const json doc =
        json::parse(GetConfig::xrayVless(*k, 1, 2, false, probeUrl).value().toStdString());
    // Both lists are built in the key's order, and JSON arrays compare by position, so the order
    // of the tags is checked along with their presence.
    json all = json::array();
    json balanced = json::array();
    for (const auto& s : k->vlessStatics) {
        all.push_back(s->tag.toStdString());
        if (s->title != QStringLiteral("Russia 3")) {
            balanced.push_back(s->tag.toStdString());
        }
    }
    EXPECT_EQ(doc["observatory"]["subjectSelector"], all);
    EXPECT_EQ(doc["routing"]["balancers"][0]["selector"], balanced);
}

// A missing address and an empty one are both refused, so a caller has to handle the failure
// before using the document.
TEST(XrayDocument, WithoutConnectivityCheckAddressThereIsNoDocument) {
    const VpnKeyPtr k = key(QStringLiteral("key_mixed.json"));
    ASSERT_TRUE(k);
    EXPECT_FALSE(GetConfig::xrayVless(*k, 1, 2, false, std::nullopt).has_value());
    EXPECT_FALSE(GetConfig::xrayVless(*k, 1, 2, false, QString()).has_value());
}

// "via Albania-2" shows that a match may lie in the middle of a title; "RUSSIA" and "Россия" show
// that neither case nor script is converted.
TEST(ExcludedLocation, CaseSensitiveSubstring) {
    const struct {
        const char* title;
        bool excluded;
    } cases[] = {{"Russia 3", true}, {"russia 3", false},     {"Belarus", false},
                 {"Ukraine", true},  {"via Albania-2", true}, {"Россия", false},
                 {"", false},        {"RUSSIA", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetConfig::isExcludedLocation(QString::fromUtf8(c.title)), c.excluded) << c.title;
    }
}

TEST(SingBoxDocument, MatchesGoldenFileByteForByte) {
    // The first port ends up as the outbound's server port, the second in the address of the
    // clash_api controller; the checks below would catch the two being swapped.
    const QByteArray document = GetConfig::singBoxTun(13500, 13777);
    EXPECT_EQ(document, golden(QStringLiteral("singbox.json"), document));
    const json doc = json::parse(document.toStdString());
    EXPECT_EQ(doc["outbounds"][0]["server_port"], 13500);
    EXPECT_EQ(doc["experimental"]["clash_api"]["external_controller"], "127.0.0.1:13777");
}

}  // namespace
