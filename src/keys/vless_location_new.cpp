#include "keys/vless_location_new.h"

#include <QHash>

namespace VlessLocations {
namespace {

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
    if (name == QLatin1String("usa"))
        return QStringLiteral("USA");
    if (name == QLatin1String("uae"))
        return QStringLiteral("UAE");
    if (name == QLatin1String("czechRepublic"))
        return QStringLiteral("Czech");
    if (name == QLatin1String("bosniaAndHerzegovina"))
        return QStringLiteral("Bosnia and Herzegovina");
    QString out;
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

struct Table {
    std::array<VlessLocationNew, count> values;
    std::array<QString, count> names;
    std::array<QString, count> locations;
    std::array<QString, count> stems;
    QHash<QString, VlessLocationNew> byLocation;

    Table() {
        for (int i = 0; i < count; ++i) {
            values[i] = static_cast<VlessLocationNew>(i);
            names[i] = QString::fromLatin1(kNames[i]);
            locations[i] = locationFromName(names[i]);
            stems[i] = values[i] == VlessLocationNew::malta
                           ? QStringLiteral("MaltaFix")
                           : QString(locations[i]).remove(QLatin1Char(' '));
            byLocation.insert(locations[i], values[i]);
        }
    }
};

const Table& table() {
    static const Table t;
    return t;
}

}  // namespace

const std::array<VlessLocationNew, count>& all() {
    return table().values;
}
int index(VlessLocationNew l) {
    return static_cast<int>(l);
}
QString name(VlessLocationNew l) {
    return table().names[index(l)];
}
QString location(VlessLocationNew l) {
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

std::optional<VlessLocationNew> fromLocationText(QStringView text) {
    const auto& map = table().byLocation;
    auto it = map.constFind(text.toString());
    if (it == map.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

}  // namespace VlessLocations
