#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/connection_enums.h"
#include "keys/vpn_key_new.h"

class LocaleCustom;
class LocationSearch;
class LocationSource;

// What the location picker lists and how it reacts, without a widget: the rows (the automatic
// row and one per server, or the search results), which of them is active, their delay
// displays, the search, the sort choice and the activation of a row.
//
// Rows are described on demand, one index at a time, so that a list of thousands of servers
// costs nothing until a row is actually on screen; the list itself is only a list of servers.
class LocationPickerModel : public QObject {
    Q_OBJECT
public:
    enum class DelayDisplay {
        none,         // the automatic row shows "(auto)" instead
        measuring,    // the animated bars, no text
        unreachable,  // the crossed grey bars, empty text
        measured      // the dark-blue bars and the number
    };

    struct Row {
        // None on the automatic row.
        VlessStaticPtr server;
        bool automatic = false;
        QString title;
        QString flag;
        // Empty: the row has no tags line.
        QString tagLine;
        bool isActive = false;
        DelayDisplay delay = DelayDisplay::none;
        QString delayText;
        QString accessibleName;
        QString accessibleDescription;

        bool operator==(const Row&) const = default;
    };

    static inline const QString notAvailable = QStringLiteral("N/A");
    static inline const QString automaticMark = QStringLiteral("(auto)");

    LocationPickerModel(LocationSource& source, const LocaleCustom& locale,
                        QObject* parent = nullptr);
    ~LocationPickerModel() override;

    int rowCount() const { return static_cast<int>(_listed.size()); }
    // `index` from 0 to rowCount() - 1.
    Row row(int index) const;
    // The first active row, -1 when none is.
    int activeRow() const;

    QString searchText() const { return _searchText; }
    // Ranks the servers against `text` at once (no delay): all of them stay, best first, and the
    // automatic row goes away; an empty text brings back the key's order and the automatic row.
    void setSearchText(const QString& text);
    bool isSearching() const { return _searchResults.has_value(); }

    bool showSortOptions() const { return _showSortOptions; }
    void toggleSortOptions();
    VlessSortType sortType() const;
    // Asks the connection for `type`; choosing the order already in force does nothing.
    void chooseSortType(VlessSortType type);

    // Pins the row's server, or returns to the automatic choice on the automatic row.
    void activate(int index);

    // The tags as the row's tags line shows them; empty without tags.
    static QString tagLine(const QStringList& tags);

Q_SIGNALS:
    void changed();
    // A search produced new results: the list goes back to its top.
    void searchResultsChanged();

private:
    void _onSourceChanged();
    void _rebuild();
    bool _isActive(const VlessStaticPtr& server) const;
    Row _automaticRow() const;
    Row _serverRow(const VlessStaticPtr& server) const;

    LocationSource& _source;
    const LocaleCustom& _locale;
    QString _searchText;
    bool _showSortOptions = false;
    // Servers in search order; none while the search text is empty.
    std::optional<QList<VlessStaticPtr>> _searchResults;
    // What is listed, top to bottom; none stands for the automatic row.
    QList<VlessStaticPtr> _listed;
    // The titles prepared once per server list, for every keystroke after.
    std::unique_ptr<LocationSearch> _search;
    QList<VlessStaticPtr> _searchedServers;
};
