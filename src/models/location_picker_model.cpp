#include "models/location_picker_model.h"

#include <QHash>
#include <exception>

#include "core/locale_custom.h"
#include "keys/location_search.h"
#include "keys/vless_location_new.h"
#include "models/location_source.h"
#include "platform/console.h"

namespace {

// A missing server and a server without a location get the same flag, so the automatic row can
// pass a null active server.
QString flagOf(const VlessStaticPtr& server) {
    return server && server->location ? VlessLocations::flag(*server->location)
                                      : VlessLocations::notFoundFlag;
}

}  // namespace

// Both references are kept, so the source and the locale must outlive the model. The list is
// filled here without a signal, ready for a first read.
LocationPickerModel::LocationPickerModel(LocationSource& source, const LocaleCustom& locale,
                                         QObject* parent)
    : QObject(parent), _source(source), _locale(locale) {
    connect(&_source, &LocationSource::changed, this, &LocationPickerModel::_onSourceChanged);
    _rebuild();
}

// Defined here because the header only forward-declares LocationSearch, and the unique_ptr needs
// the complete type to destroy it.
LocationPickerModel::~LocationPickerModel() = default;

QString LocationPickerModel::tagLine(const QStringList& tags) {
    // The trailing spaces part the end of the line from its start when it scrolls round.
    return tags.isEmpty() ? QString() : tags.join(QStringLiteral(", ")) + QStringLiteral("     ");
}

VlessSortType LocationPickerModel::sortType() const {
    return _source.sortType();
}

void LocationPickerModel::_onSourceChanged() {
    if (!_source.currentKey()) {
        // The connection went away: only the automatic row is left to show.
        _searchResults.reset();
    } else if (_searchResults) {
        // The results keep their order (they are ranked once per text), but the key store may
        // have replaced the server objects, and servers may have gone.
        QHash<QString, VlessStaticPtr> byTag;
        for (const auto& server : _source.locations().servers) {
            // Servers are matched by tag, so tags must be unique within a key; for a repeated tag
            // the last server would win.
            byTag.insert(server->tag, server);
        }
        QList<VlessStaticPtr> kept;
        kept.reserve(_searchResults->size());
        // Walks the old results to keep their ranking. Results C, A, B against a source that now
        // holds new objects for A and B become the new A, then the new B.
        for (const auto& server : *_searchResults) {
            if (const auto found = byTag.constFind(server->tag); found != byTag.constEnd()) {
                kept.append(*found);
            }
        }
        _searchResults = std::move(kept);
    }
    _rebuild();
    Q_EMIT changed();
}

// Search results are listed as they are, without an automatic row. Otherwise no key gives the
// automatic row alone, one server gives just that server, and three servers give four rows. A key
// with no servers keeps the automatic row.
void LocationPickerModel::_rebuild() {
    if (_searchResults) {
        _listed = *_searchResults;
        return;
    }
    const QList<VlessStaticPtr>& servers = _source.locations().servers;
    _listed.clear();
    if (!_source.currentKey()) {
        _listed.append(nullptr);
        return;
    }
    _listed.reserve(servers.size() + 1);
    if (servers.size() != 1) {
        _listed.append(nullptr);
    }
    _listed.append(servers);
}

void LocationPickerModel::setSearchText(const QString& text) {
    _searchText = text;
    if (text.isEmpty()) {
        if (_searchResults) {
            _searchResults.reset();
            _rebuild();
            Q_EMIT changed();
        }
        return;
    }
    const QList<VlessStaticPtr>& servers = _source.locations().servers;
    if (!_source.currentKey() || servers.isEmpty()) {
        return;
    }
    try {
        if (!_search || _searchedServers != servers) {
            QStringList titles;
            titles.reserve(servers.size());
            for (const auto& server : servers) {
                titles.append(server->title);
            }
            _search = std::make_unique<LocationSearch>(titles);
            _searchedServers = servers;
        }
        QList<VlessStaticPtr> results;
        results.reserve(servers.size());
        for (const LocationSearch::Hit& hit : _search->search(text)) {
            results.append(_searchedServers.at(hit.index));
        }
        _searchResults = std::move(results);
        _rebuild();
        Q_EMIT searchResultsChanged();
    } catch (const std::exception& error) {
        qCDebug(talvoUi).noquote() << "Search location error:" << error.what();
        _searchResults.reset();
        _rebuild();
    }
    Q_EMIT changed();
}

void LocationPickerModel::toggleSortOptions() {
    _showSortOptions = !_showSortOptions;
    Q_EMIT changed();
}

void LocationPickerModel::chooseSortType(VlessSortType type) {
    if (type != _source.sortType()) {
        _source.changeSortType(type);
    }
}

void LocationPickerModel::activate(int index) {
    if (index < 0 || index >= rowCount()) {
        return;
    }
    // A null entry asks for the automatic choice. The pointer is passed by value, so it stays
    // valid even if the source reports a change during the call and _listed is rebuilt.
    _source.changeLocation(_listed.at(index));
}

bool LocationPickerModel::_isActive(const VlessStaticPtr& server) const {
    if (!_source.currentKey()) {
        return false;
    }
    const KeyLocations& locations = _source.locations();
    // With one server there is nothing to choose: its row is the choice, whatever is pinned.
    if (locations.servers.size() == 1) {
        return true;
    }
    // Covers the automatic row as well: its null server equals pinned exactly when nothing is
    // pinned.
    return server == locations.pinned;
}

// Can be -1 during a search: with several servers and none pinned, the automatic row would be the
// active one, but results do not list it.
int LocationPickerModel::activeRow() const {
    for (int i = 0; i < rowCount(); ++i) {
        if (_isActive(_listed.at(i))) {
            return i;
        }
    }
    return -1;
}

LocationPickerModel::Row LocationPickerModel::row(int index) const {
    if (index < 0 || index >= rowCount()) {
        return {};
    }
    const VlessStaticPtr& server = _listed.at(index);
    return server ? _serverRow(server) : _automaticRow();
}

LocationPickerModel::Row LocationPickerModel::_automaticRow() const {
    const VlessStaticPtr active = _source.currentKey() ? _source.locations().active : nullptr;
    Row row;
    row.automatic = true;
    row.title = active ? active->title : notAvailable;
    row.flag = flagOf(active);
    row.tagLine = active ? tagLine(active->tags) : QString();
    row.isActive = _isActive(nullptr);
    row.accessibleName = _locale.text(TextKey::automatic) + QStringLiteral(", ") + row.title;
    return row;
}

LocationPickerModel::Row LocationPickerModel::_serverRow(const VlessStaticPtr& server) const {
    Row row;
    row.server = server;
    row.title = server->title;
    row.flag = flagOf(server);
    row.tagLine = tagLine(server->tags);
    row.isActive = _isActive(server);
    row.accessibleName = server->title;
    const std::optional<int> ping = _source.locations().ping(*server);
    if (!ping) {
        row.delay = DelayDisplay::measuring;
        row.accessibleDescription = _locale.text(TextKey::pingMeasuring);
    } else if (*ping == VlessStaticNew::unreachablePing) {
        row.delay = DelayDisplay::unreachable;
        row.accessibleDescription = _locale.text(TextKey::pingUnreachable);
    } else {
        row.delay = DelayDisplay::measured;
        row.delayText = QString::number(*ping);
        row.accessibleName += QStringLiteral(", ") + row.delayText + QLatin1Char(' ') +
                              _locale.text(TextKey::milliseconds);
    }
    return row;
}
