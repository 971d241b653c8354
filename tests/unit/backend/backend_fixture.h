/*
 * Gives the backend tests a set of fake addresses and a set of short limits. Each requested
 * behaviour becomes a base URL and, unless connections are to be refused, a listening HTTPS
 * server. Tests pass config() to the code they check, then read the hit counts, or replace a
 * handler through servers.
 */
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <vector>

#include "backend/api.h"
#include "fakes/fake_http_server.h"
#include "fakes/test_tls.h"

// Three backend addresses on 127.0.0.1, each behaving as a case says. Every answer names the
// address that gave it, so a test can tell which one answered.
struct FakeBackend {
    enum class Behaviour { refused, ok, error500, hang };

    std::vector<std::unique_ptr<FakeHttpServer>> servers;  // null where connections are refused
    QStringList baseUrls;

    explicit FakeBackend(const std::vector<Behaviour>& behaviours) {
        TestTls::trustInThisProcess();
        for (size_t i = 0; i < behaviours.size(); ++i) {
            const Behaviour behaviour = behaviours[i];
            if (behaviour == Behaviour::refused) {
                // The null entry keeps servers and baseUrls in step, so address 2 is still
                // servers[2] when address 1 refuses. hits() relies on this and returns 0 for a
                // null entry.
                servers.push_back(nullptr);
                baseUrls.append(FakeHttpServer::refusedBaseUrl(FakeHttpServer::Scheme::https) +
                                QStringLiteral("/api/"));
                continue;
            }
            auto server = std::make_unique<FakeHttpServer>(
                FakeHttpServer::Scheme::https, [i, behaviour](const FakeHttpServer::Request&) {
                    FakeHttpServer::Reply reply;
                    reply.status = behaviour == Behaviour::error500 ? 500 : 200;
                    reply.body = R"({"from":)" + QByteArray::number(int(i)) + "}";
                    reply.hang = behaviour == Behaviour::hang;
                    return reply;
                });
            // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used
            // in a constructor.
            EXPECT_TRUE(server->listen());
            baseUrls.append(server->baseUrl() + QStringLiteral("/api/"));
            servers.push_back(std::move(server));
        }
    }

    Api::Config config() const {
        return Api::Config{baseUrls, QStringLiteral("lists-code-0123456789abc"),
                           QStringLiteral("qr-code")};
    }

    int hits(size_t i) const { return servers[i] ? int(servers[i]->requests.size()) : 0; }
    std::vector<int> allHits() const {
        std::vector<int> out;
        for (size_t i = 0; i < servers.size(); ++i) {
            out.push_back(hits(i));
        }
        return out;
    }

    // An object without the number gives -1, which matches no address. Data that is not an object
    // makes value() throw.
    static int from(const ApiAnswer& answer) { return answer.data.value("from", -1); }
};

// Waits of the backend shortened for tests that do not need the real figures.
inline Api::Limits shortLimits() {
    Api::Limits limits;
    limits.domainsAttempt = std::chrono::milliseconds(400);
    limits.sniSending = std::chrono::milliseconds(400);
    limits.sniReceiving = std::chrono::milliseconds(400);
    // This limit spans a whole race, so it has to outlast the slowest delayed replies of the race
    // tests, which take 800 ms.
    limits.qrCall = std::chrono::milliseconds(3000);
    return limits;
}
