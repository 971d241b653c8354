#include "keys/location_search.h"

#include <array>

LocationSearch::LocationSearch(const QStringList& titles) {
    _titles.reserve(titles.size());
    for (const QString& title : titles) {
        _titles.push_back(FuzzyMatcher::prepare(title.toLower()));
    }
}

QList<LocationSearch::Hit> LocationSearch::search(const QString& text) {
    const FuzzyMatcher::Prepared query = FuzzyMatcher::prepare(text.toLower());
    std::vector<int> scores(_titles.size());
    std::array<qsizetype, 102> firstOfScore{};
    for (size_t i = 0; i < _titles.size(); ++i) {
        scores[i] = _matcher.weightedRatio(query, _titles[i]);
        ++firstOfScore[scores[i] + 1];
    }
    // Scores are 0 to 100, so a counting sort gives the stable ascending order in one pass;
    // reading it from the end gives the reversed list.
    for (size_t s = 1; s < firstOfScore.size(); ++s) {
        firstOfScore[s] += firstOfScore[s - 1];
    }
    QList<Hit> hits(static_cast<qsizetype>(_titles.size()));
    const qsizetype last = hits.size() - 1;
    for (size_t i = 0; i < _titles.size(); ++i) {
        hits[last - firstOfScore[scores[i]]++] = Hit{static_cast<int>(i), scores[i]};
    }
    return hits;
}
