#include "keys/location_search.h"

#include <algorithm>

LocationSearch::LocationSearch(const QStringList& titles) {
    _titles.reserve(titles.size());
    for (const QString& title : titles) {
        _titles.push_back(FuzzyMatcher::prepare(title.toLower()));
    }
}

QList<LocationSearch::Hit> LocationSearch::search(const QString& text) {
    const FuzzyMatcher::Prepared query = FuzzyMatcher::prepare(text.toLower());
    QList<Hit> hits;
    hits.reserve(static_cast<qsizetype>(_titles.size()));
    for (size_t i = 0; i < _titles.size(); ++i) {
        hits.append({static_cast<int>(i), _matcher.weightedRatio(query, _titles[i])});
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.score < b.score; });
    std::reverse(hits.begin(), hits.end());
    return hits;
}
