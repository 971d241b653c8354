#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Two network namespaces of a test's own, joined by a veth pair: the client's, where the client
// runs with a default route to the other, and the hosts', a router that is also every host the
// test talks to. Nothing in them reaches further. The names carry this process's id, so runs at
// the same time never meet; what a run that crashed left behind is removed by the next.
class TestNetworks {
public:
    // The client's own address, on its veth.
    static constexpr const char* clientV4 = "10.200.0.2";
    static constexpr const char* clientV6 = "fd00:7a1::2";
    // Hosts behind the router (not on the client's link, which its VPN leaves outside).
    static constexpr const char* serversV4 = "10.201.0.1";
    static constexpr const char* directV4 = "10.201.0.3";
    static constexpr const char* directV6 = "fd00:7a2::3";

    TestNetworks() = default;
    ~TestNetworks();
    TestNetworks(const TestNetworks&) = delete;
    TestNetworks& operator=(const TestNetworks&) = delete;

    // Makes both; empty when they are there, otherwise why not (one line).
    QString make();

    // What to put before a program to run it in the client's or the hosts' namespace.
    QStringList inClient() const { return exec(_client); }
    QStringList inHosts() const { return exec(_hosts); }

    // Runs a command to its end, the event loop turning meanwhile; its standard output, or
    // nothing when it failed (when `failed` is given, it says whether it did).
    static QByteArray run(const QStringList& command, bool* failed = nullptr, int ms = 20000);
    // "ip -n CLIENT ARGS...".
    QByteArray ipInClient(const QStringList& args, bool* failed = nullptr) const;

private:
    static QStringList exec(const QString& name) {
        return {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), name};
    }
    static void removeLeftovers();
    void remove();

    QString _client;
    QString _hosts;
    QStringList _made;
};
