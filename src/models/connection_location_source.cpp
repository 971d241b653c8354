/*
 * Presents a ConnectionProvider as a LocationSource by passing reads and changes straight on, with
 * no copy of the state kept here. The connection is held by reference, so it has to outlive its
 * use through this object.
 */
#include "models/connection_location_source.h"

#include "connection/connection_provider.h"

ConnectionLocationSource::ConnectionLocationSource(ConnectionProvider& connection, QObject* parent)
    : LocationSource(parent), _connection(connection) {
    // Signal to signal: listeners of this source hear each change the connection reports.
    connect(&_connection, &ConnectionProvider::changed, this, &LocationSource::changed);
}

VpnKeyPtr ConnectionLocationSource::currentKey() const {
    return _connection.currentKey();
}

const KeyLocations& ConnectionLocationSource::locations() const {
    return _connection.locations();
}

VlessSortType ConnectionLocationSource::sortType() const {
    return _connection.sortType();
}

void ConnectionLocationSource::changeLocation(VlessStaticPtr server) {
    _connection.changeLocation(std::move(server));
}

void ConnectionLocationSource::changeSortType(VlessSortType type) {
    _connection.changeSortType(type);
}
