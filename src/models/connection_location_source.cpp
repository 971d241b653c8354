#include "models/connection_location_source.h"

#include "connection/connection_provider.h"

ConnectionLocationSource::ConnectionLocationSource(ConnectionProvider& connection, QObject* parent)
    : LocationSource(parent), _connection(connection), _monitor(connection.locationMonitor()) {
    connect(&_connection, &ConnectionProvider::changed, this, &LocationSource::changed);
    connect(&_monitor, &LocationMonitor::changed, this, &LocationSource::changed);
}

VpnKeyPtr ConnectionLocationSource::currentKey() const {
    return _connection.currentKey();
}

const KeyLocations& ConnectionLocationSource::locations() const {
    return _monitor.locations();
}

VlessSortType ConnectionLocationSource::sortType() const {
    return _monitor.sortType();
}

void ConnectionLocationSource::changeLocation(VlessStaticPtr server) {
    _monitor.changeLocation(std::move(server));
}

void ConnectionLocationSource::changeSortType(VlessSortType type) {
    _monitor.changeSortType(type);
}
