#pragma once

#include "models/location_source.h"

class ConnectionProvider;
class LocationMonitor;

// The picker's view of the one real connection.
class ConnectionLocationSource : public LocationSource {
    Q_OBJECT
public:
    explicit ConnectionLocationSource(ConnectionProvider& connection, QObject* parent = nullptr);

    VpnKeyPtr currentKey() const override;
    const KeyLocations& locations() const override;
    VlessSortType sortType() const override;
    void changeLocation(VlessStaticPtr server) override;
    void changeSortType(VlessSortType type) override;

private:
    ConnectionProvider& _connection;
    LocationMonitor& _monitor;
};
