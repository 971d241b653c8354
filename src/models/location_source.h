#pragma once

#include <QObject>

#include "connection/key_locations.h"
#include "core/connection_enums.h"
#include "keys/vpn_key_new.h"

// What the location picker reads and calls on the connection: the connected key, what is known
// about its servers, the sort order, and the two operations it offers. The picker's logic takes
// this rather than the connection itself, so that it can be driven without running cores.
class LocationSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~LocationSource() override;

    // None while nothing is connected.
    virtual VpnKeyPtr currentKey() const = 0;
    // The current key's servers in the shown order, their pings, the active and pinned server.
    virtual const KeyLocations& locations() const = 0;
    virtual VlessSortType sortType() const = 0;

    // None returns to the balancer's own choice.
    virtual void changeLocation(VlessStaticPtr server) = 0;
    virtual void changeSortType(VlessSortType type) = 0;

Q_SIGNALS:
    // Anything above changed.
    void changed();
};
