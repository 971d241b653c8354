/*
 * Derives each country's display text, picture stem and lookup indexes from one list of names, and
 * finds countries in texts with them. The first call that needs this data builds a single shared
 * table; later calls read it by the enum value's number, by a hash of exact location texts, or by
 * first letter when scanning a title. The enum, the name list and the table's arrays therefore
 * have to agree row by row.
 */
#include "keys/vless_location_new.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace VlessLocations {
namespace {

// Row i must spell the enumerator whose number is i, because the table pairs them by position
// alone. A row too many does not compile, but a row too few leaves a null pointer at the end, and
// a swapped pair gives both countries the wrong text.
constexpr const char* kNames[count] = {
    "russia",        "turkey",        "usa",         "netherlands",
    "austria",       "france",        "germany",     "armenia",
    "finland",       "sweden",        "india",       "poland",
    "ukraine",       "japan",         "switzerland", "estonia",
    "italy",         "kazakhstan",    "latvia",      "argentina",
    "norway",        "spain",         "brazil",      "israel",
    "singapore",     "unitedKingdom", "canada",      "hongKong",
    "bulgaria",      "albania",       "belgium",     "lithuania",
    "afghanistan",   "algeria",       "andorra",     "angola",
    "australia",     "azerbaijan",    "bangladesh",  "belarus",
    "denmark",       "georgia",       "greece",      "kyrgyzstan",
    "mexico",        "moldova",       "romania",     "serbia",
    "croatia",       "southKorea",    "thailand",    "uae",
    "slovakia",      "slovenia",      "luxembourg",  "portugal",
    "ireland",       "southAfrica",   "belize",      "chile",
    "china",         "colombia",      "cyprus",      "czechRepublic",
    "ecuador",       "hungary",       "iceland",     "indonesia",
    "liechtenstein", "malaysia",      "malta",       "monaco",
    "montenegro",    "newZealand",    "pakistan",    "panama",
    "peru",          "philippines",   "qatar",       "sanMarino",
    "tajikistan",    "uzbekistan",    "vietnam",     "bosniaAndHerzegovina",
    "egypt",         "nigeria"};

// "unitedKingdom" -> "United Kingdom"; four rows are written differently.
QString locationFromName(const QString& name) {
    // The general rule below would give "Usa" here, "Uae" and "Czech Republic" for the next two,
    // and "Bosnia And Herzegovina" for the last.
    if (name == QLatin1String("usa"))
        return QStringLiteral("USA");
    if (name == QLatin1String("uae"))
        return QStringLiteral("UAE");
    if (name == QLatin1String("czechRepublic"))
        return QStringLiteral("Czech");
    if (name == QLatin1String("bosniaAndHerzegovina"))
        return QStringLiteral("Bosnia and Herzegovina");
    QString out;
    // A capital after the first letter starts a new word: "hongKong" gives "H", "ong", then " K",
    // "ong", so "Hong Kong".
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (i == 0) {
            out += c.toUpper();
        } else if (c.isUpper()) {
            out += QLatin1Char(' ');
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

// Filled once by the constructor and only read afterwards. The arrays share one index, the enum
// value's number.
struct Table {
    std::array<VlessLocationNew, count> values;
    std::array<QString, count> names;
    std::array<QString, count> locations;
    std::array<QString, count> stems;
    QHash<QString, VlessLocationNew> byLocation;
    // The entries by the first letter of their location text (all are ASCII).
    std::array<std::vector<int>, 128> byFirstLetter;

    Table() {
        for (int i = 0; i < count; ++i) {
            values[i] = static_cast<VlessLocationNew>(i);
            names[i] = QString::fromLatin1(kNames[i]);
            locations[i] = locationFromName(names[i]);
            // remove() edits the string in place, so it works on a copy and the location text
            // keeps its spaces.
            stems[i] = values[i] == VlessLocationNew::malta
                           ? QStringLiteral("MaltaFix")
                           : QString(locations[i]).remove(QLatin1Char(' '));
            byLocation.insert(locations[i], values[i]);
            // Taking at(0) needs a non-empty text, and the array of 128 lists needs that letter to
            // be ASCII; a new row must satisfy both.
            byFirstLetter[locations[i].at(0).unicode()].push_back(i);
        }
    }
};

// Built on the first call, which the language makes happen once even with several threads. The
// references that all() and location() return point into this object, so callers need not copy
// them.
const Table& table() {
    static const Table t;
    return t;
}

}  // namespace

const std::array<VlessLocationNew, count>& all() {
    return table().values;
}
int index(VlessLocationNew l) {
    // The enumerators have no explicit values, so they run from 0 to count - 1 and serve directly
    // as array positions.
    return static_cast<int>(l);
}
QString name(VlessLocationNew l) {
    return table().names[index(l)];
}
const QString& location(VlessLocationNew l) {
    return table().locations[index(l)];
}
QString pictureStem(VlessLocationNew l) {
    return table().stems[index(l)];
}
QString flag(VlessLocationNew l) {
    return QStringLiteral("assets/flags/") + pictureStem(l) + QStringLiteral(".webp");
}
QString flagCircle(VlessLocationNew l) {
    return QStringLiteral("assets/flags_circle/") + pictureStem(l) + QStringLiteral(".webp");
}

// Looks up the display text, not the enumerator's name: "Czech" is found, while "czechRepublic"
// and "czech" give no value.
std::optional<VlessLocationNew> fromLocationText(QStringView text) {
    const auto& map = table().byLocation;
    auto it = map.constFind(text.toString());
    if (it == map.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

std::optional<VlessLocationNew> lastNamedIn(QStringView title) {
    // Every import reads a title per server, ten thousand in a large subscription: one pass over
    // the title tries, at each letter, only the texts that start with it, instead of searching
    // the whole title once per entry.
    const Table& t = table();
    // Highest row matched so far; -1 lets row 0 still count as a match.
    int found = -1;
    for (qsizetype at = 0; at < title.size(); ++at) {
        const char16_t letter = title[at].unicode();
        // Keeps the array access below in range; letters outside ASCII, such as Cyrillic or the
        // halves of an emoji, start no location text.
        if (letter >= t.byFirstLetter.size()) {
            continue;
        }
        const QStringView rest = title.sliced(at);
        for (const int i : t.byFirstLetter[letter]) {
            // A row at or above the best one cannot change the result, so it is not compared. In
            // "Poland, Germany", Poland sets found to 11 and Germany, row 6, is skipped; in the
            // opposite order 6 is replaced by 11.
            if (i <= found) {
                continue;
            }
            // Compared here letter by letter: the names are short and most differ early.
            const QString& name = t.locations[i];
            // The size test must come first, since std::equal would otherwise read past the
            // title's end. The first letter is already known to match, so comparing starts at the
            // second. Word ends are not checked: "Indiana" contains "India".
            if (name.size() <= rest.size() &&
                std::equal(name.begin() + 1, name.end(), rest.begin() + 1)) {
                found = i;
            }
        }
    }
    if (found < 0) {
        return std::nullopt;
    }
    return t.values[found];
}

}  // namespace VlessLocations
