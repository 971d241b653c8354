#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "keys/fuzzy_matcher.h"

// Ranks a key's server titles against a search text as the location picker lists them. The
// titles are split up once; each search then scores every title, drops none, and orders them
// best first, equal scores in the reverse of the key's order (an ascending stable sort, then
// reversed).
class LocationSearch {
public:
    struct Hit {
        int index = 0;  // position of the title in the list given to the constructor
        int score = 0;
    };

    explicit LocationSearch(const QStringList& titles);

    QList<Hit> search(const QString& text);

private:
    std::vector<FuzzyMatcher::Prepared> _titles;
    FuzzyMatcher _matcher;
};
