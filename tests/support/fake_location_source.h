#pragma once

#include <QList>
#include <QStringList>
#include <algorithm>
#include <optional>

#include "keys/vless_location_new.h"
#include "models/location_source.h"

// A connection as the location picker sees it, set up directly: the key, the pings, the active
// and pinned server and the order are whatever the test writes, and notify() announces them.
// The two operations are recorded; changeSortType re-sorts and notifies like the connection.
class FakeLocationSource : public LocationSource {
public:
    VpnKeyPtr key;
    KeyLocations status;
    // The servers of setKey, which a test may change before it notifies (a connection's
    // servers do not change; this one's stand for whatever the test needs).
    QList<std::shared_ptr<VlessStaticNew>> servers;
    VlessSortType sort = VlessSortType::byPing;
    // Each changeLocation: the server's title, or none for the automatic choice.
    QList<std::optional<QString>> locationCalls;
    QList<VlessSortType> sortCalls;

    VpnKeyPtr currentKey() const override { return key; }
    const KeyLocations& locations() const override { return status; }
    VlessSortType sortType() const override { return sort; }

    void changeLocation(VlessStaticPtr server) override {
        locationCalls.append(server ? std::optional<QString>(server->title) : std::nullopt);
    }

    void changeSortType(VlessSortType type) override {
        sortCalls.append(type);
        if (type == sort) {
            return;
        }
        sort = type;
        if (type == VlessSortType::byAlphabet) {
            std::stable_sort(status.servers.begin(), status.servers.end(),
                             [](const VlessStaticPtr& a, const VlessStaticPtr& b) {
                                 return a->title < b->title;
                             });
        }
        notify();
    }

    void notify() { Q_EMIT changed(); }

    // A key of servers with these titles (tags "tag-0", "tag-1", ...), its order as given,
    // countries recognised from the titles.
    void setKey(const QStringList& titles) {
        auto built = std::make_shared<VpnKeyNew>();
        built->id = QStringLiteral("key-1");
        servers.clear();
        for (int i = 0; i < titles.size(); ++i) {
            auto server = std::make_shared<VlessStaticNew>();
            server->tag = QStringLiteral("tag-%1").arg(i);
            server->title = titles[i];
            for (VlessLocationNew location : VlessLocations::all()) {
                if (titles[i].contains(VlessLocations::location(location))) {
                    server->location = location;
                }
            }
            built->vlessStatics.append(server);
            servers.append(std::move(server));
        }
        key = built;
        status = KeyLocations{};
        status.servers = key->vlessStatics;
    }

    void dropKey() {
        key = nullptr;
        servers.clear();
        status = KeyLocations{};
    }

    std::shared_ptr<VlessStaticNew> server(const QString& title) const {
        for (const auto& s : servers) {
            if (s->title == title) {
                return s;
            }
        }
        return nullptr;
    }

    void setPing(const QString& title, std::optional<int> ping) {
        const auto s = server(title);
        if (ping) {
            status.pings.insert(s->tag, *ping);
        } else {
            status.pings.remove(s->tag);
        }
    }
};
