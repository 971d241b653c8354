#include "connection/get_config.h"

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

const QString GetConfig::balancerTag = QStringLiteral("auto-leastping");
const QString GetConfig::proxyInboundTag = QStringLiteral("socks-in");
const QString GetConfig::apiInboundTag = QStringLiteral("api-in");
const QStringList GetConfig::excludedLocationWords = {
    QStringLiteral("Russia"), QStringLiteral("Ukraine"), QStringLiteral("Albania")};

// Matches substrings: "Russia 2" is excluded, "russia" is not, and an empty title never is.
bool GetConfig::isExcludedLocation(const QString& title) {
    for (const QString& word : excludedLocationWords) {
        if (title.contains(word, Qt::CaseSensitive)) {
            return true;
        }
    }
    return false;
}

namespace {

std::string text(const QString& s) {
    return s.toStdString();
}

// A missing value is written as JSON null, which stays distinct from an empty string.
json textOrNull(const std::optional<QString>& s) {
    return s ? json(text(*s)) : json(nullptr);
}

json tagList(const QStringList& tags) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    json list = json::array();
    for (const QString& tag : tags) {
        list.push_back(text(tag));
    }
    return list;
}

// nlohmann writes UTF-8 as it is (no \u escapes) and no white space with dump().
QByteArray compact(const json& document) {
    const std::string out = document.dump();
    // The bytes are copied with their explicit size, since the string they come from ends with
    // this function.
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

// Describes one server as a VLESS outbound over REALITY. The server name is passed separately
// because it comes from the key, so all servers of a key share it.
json vlessOutbound(const VlessStaticNew& server, const QString& serverName) {
    const bool isTcp = server.type == QStringLiteral("tcp");
    json user = json::object();
    user["id"] = text(server.uuid);
    // Only a tcp server carries its flow, as null when it has none; every other transport gets an
    // empty string.
    user["flow"] = isTcp ? textOrNull(server.flow) : json("");
    user["encryption"] = "none";

    json vnext = json::object();
    vnext["address"] = text(server.address);
    vnext["port"] = server.port;
    vnext["users"] = json::array({user});

    json settings = json::object();
    settings["vnext"] = json::array({vnext});

    json reality = json::object();
    reality["fingerprint"] = text(server.fingerprint);
    reality["serverName"] = text(serverName);
    reality["publicKey"] = text(server.publicKey);
    reality["shortId"] = text(server.shortId);

    json stream = json::object();
    stream["network"] = text(server.type);
    stream["security"] = "reality";
    stream["realitySettings"] = std::move(reality);
    if (server.type == QStringLiteral("xhttp")) {
        json xhttp = json::object();
        xhttp["host"] = "";
        // Without xhttp parameters the mode and path are still written, as null, so the set of
        // members does not depend on the server.
        xhttp["mode"] = server.xhttpParams ? json(text(server.xhttpParams->mode)) : json(nullptr);
        xhttp["path"] = server.xhttpParams ? json(text(server.xhttpParams->path)) : json(nullptr);
        xhttp["scMaxConcurrentPosts"] = 10;
        xhttp["scMaxEachPostBytes"] = 1000000;
        xhttp["scMinPostsIntervalMs"] = 30;
        stream["xhttpSettings"] = std::move(xhttp);
    }

    json outbound = json::object();
    outbound["protocol"] = "vless";
    outbound["tag"] = text(server.tag);
    outbound["settings"] = std::move(settings);
    outbound["streamSettings"] = std::move(stream);
    return outbound;
}

json dnsServer(const char* address) {
    json server = json::object();
    server["address"] = address;
    server["port"] = 53;
    server["domains"] = json::array();
    return server;
}

}  // namespace

Result<QByteArray> GetConfig::xrayVless(const VpnKeyNew& key, int inboundPort, int apiPort,
                                        bool isProxy,
                                        const std::optional<QString>& connectivityCheckUrl) {
    if (!connectivityCheckUrl || connectivityCheckUrl->isEmpty()) {
        return failure(QStringLiteral("the connectivity check address is not configured"));
    }

    QStringList allTags;
    QStringList balancedTags;
    json outbounds = json::array();
    for (const VlessStaticPtr& server : key.vlessStatics) {
        allTags.append(server->tag);
        if (!isExcludedLocation(server->title)) {
            balancedTags.append(server->tag);
        }
        outbounds.push_back(vlessOutbound(*server, key.overrideSni));
    }
    json dnsOut = json::object();
    dnsOut["protocol"] = "dns";
    dnsOut["tag"] = "dns-out";
    outbounds.push_back(std::move(dnsOut));

    json dns = json::object();
    dns["servers"] = json::array({dnsServer("1.1.1.1"), dnsServer("8.8.8.8")});
    dns["queryStrategy"] = "UseIP";

    json proxyInbound = json::object();
    proxyInbound["listen"] = "127.0.0.1";
    proxyInbound["port"] = inboundPort;
    proxyInbound["protocol"] = isProxy ? "http" : "socks";
    proxyInbound["settings"] = json::object();
    proxyInbound["settings"]["auth"] = "noauth";
    proxyInbound["settings"]["udp"] = true;
    proxyInbound["sniffing"] = json::object();
    proxyInbound["sniffing"]["enabled"] = true;
    proxyInbound["sniffing"]["destOverride"] = json::array({"http", "tls"});
    proxyInbound["tag"] = text(proxyInboundTag);

    json apiInbound = json::object();
    apiInbound["tag"] = text(apiInboundTag);
    apiInbound["listen"] = "127.0.0.1";
    apiInbound["port"] = apiPort;
    apiInbound["protocol"] = "dokodemo-door";
    apiInbound["settings"] = json::object();
    apiInbound["settings"]["address"] = "127.0.0.1";

    json api = json::object();
    api["tag"] = "api";
    api["services"] = json::array({"RoutingService", "ObservatoryService"});

    json observatory = json::object();
    observatory["subjectSelector"] = tagList(allTags);
    observatory["probeURL"] = text(*connectivityCheckUrl);
    observatory["probeInterval"] = "60s";
    observatory["enableConcurrency"] = true;

    json balancer = json::object();
    balancer["tag"] = text(balancerTag);
    // A key whose servers are all excluded still needs a balancer that can pick one.
    balancer["selector"] = tagList(balancedTags.isEmpty() ? allTags : balancedTags);
    balancer["strategy"] = json::object();
    balancer["strategy"]["type"] = "leastPing";

    json dnsPortRule = json::object();
    dnsPortRule["type"] = "field";
    dnsPortRule["port"] = 53;
    dnsPortRule["network"] = "udp,tcp";
    dnsPortRule["outboundTag"] = "dns-out";

    json dnsProtocolRule = json::object();
    dnsProtocolRule["type"] = "field";
    dnsProtocolRule["protocol"] = json::array({"dns"});
    dnsProtocolRule["outboundTag"] = "dns-out";

    json apiRule = json::object();
    apiRule["inboundTag"] = json::array({text(apiInboundTag)});
    apiRule["outboundTag"] = "api";

    json mainRule = json::object();
    mainRule["ruleTag"] = "mainrule";
    mainRule["inboundTag"] = json::array({text(proxyInboundTag)});
    mainRule["balancerTag"] = text(balancerTag);

    json routing = json::object();
    routing["domainStrategy"] = "IPIfNonMatch";
    routing["balancers"] = json::array({balancer});
    routing["rules"] = json::array({dnsPortRule, dnsProtocolRule, apiRule, mainRule});

    json root = json::object();
    root["keyID"] = text(key.id);
    root["log"] = json::object();
    root["log"]["loglevel"] = "warning";
    root["dns"] = std::move(dns);
    root["inbounds"] = json::array({proxyInbound, apiInbound});
    root["outbounds"] = std::move(outbounds);
    root["api"] = std::move(api);
    root["observatory"] = std::move(observatory);
    root["routingSettings"] = json::object();
    root["routingSettings"]["enableStats"] = true;
    root["routing"] = std::move(routing);
    return compact(root);
}

QByteArray GetConfig::singBoxTun(int inboundPort, int tunControllerPort) {
    json log = json::object();
    log["disabled"] = false;
    log["level"] = "warning";
    // A relative path, resolved against the core's working directory, which CoreProcess sets to
    // the client's own.
    log["output"] = "lib_win/sing-box.log";
    log["timestamp"] = true;

    json tun = json::object();
    tun["tag"] = "tun-in";
    tun["type"] = "tun";
    tun["interface_name"] = "TalvoVPN";
    tun["domain_strategy"] = "prefer_ipv4";
    tun["address"] = json::array({"172.17.0.1/30"});
    tun["mtu"] = 1280;
    tun["stack"] = "system";
    tun["auto_route"] = true;
    tun["strict_route"] = true;
    tun["sniff_override_destination"] = true;

    json socksOut = json::object();
    socksOut["type"] = "socks";
    socksOut["tag"] = "socks-out";
    socksOut["server"] = "127.0.0.1";
    // Has to be the port on which Xray's proxy inbound listens; that inbound speaks SOCKS only
    // when isProxy was false.
    socksOut["server_port"] = inboundPort;
    socksOut["version"] = "5";

    json direct = json::object();
    direct["type"] = "direct";
    direct["tag"] = "direct";

    // Xray's own connections to its servers must not loop back into the tunnel.
    json xrayRule = json::object();
    // Both spellings are listed so that the rule matches with and without the Windows suffix.
    xrayRule["process_name"] = json::array({"xray", "xray.exe"});
    xrayRule["outbound"] = "direct";

    json everythingRule = json::object();
    everythingRule["network"] = "tcp,udp";
    everythingRule["outbound"] = "socks-out";

    json route = json::object();
    route["auto_detect_interface"] = true;
    // The order matters: everythingRule also matches Xray's own TCP and UDP traffic, so xrayRule
    // has to be tried first.
    route["rules"] = json::array({xrayRule, everythingRule});
    route["final"] = "socks-out";

    json clash = json::object();
    clash["external_controller"] = "127.0.0.1:" + std::to_string(tunControllerPort);
    json experimental = json::object();
    experimental["clash_api"] = std::move(clash);

    json root = json::object();
    root["log"] = std::move(log);
    root["inbounds"] = json::array({tun});
    root["outbounds"] = json::array({socksOut, direct});
    root["route"] = std::move(route);
    root["experimental"] = std::move(experimental);
    return compact(root);
}
