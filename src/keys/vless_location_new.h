#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

// The fixed table of countries a server can be recognised as. Order matters: when a title
// names several countries, the one furthest down the table wins.
enum class VlessLocationNew {
    russia,
    turkey,
    usa,
    netherlands,
    austria,
    france,
    germany,
    armenia,
    finland,
    sweden,
    india,
    poland,
    ukraine,
    japan,
    switzerland,
    estonia,
    italy,
    kazakhstan,
    latvia,
    argentina,
    norway,
    spain,
    brazil,
    israel,
    singapore,
    unitedKingdom,
    canada,
    hongKong,
    bulgaria,
    albania,
    belgium,
    lithuania,
    afghanistan,
    algeria,
    andorra,
    angola,
    australia,
    azerbaijan,
    bangladesh,
    belarus,
    denmark,
    georgia,
    greece,
    kyrgyzstan,
    mexico,
    moldova,
    romania,
    serbia,
    croatia,
    southKorea,
    thailand,
    uae,
    slovakia,
    slovenia,
    luxembourg,
    portugal,
    ireland,
    southAfrica,
    belize,
    chile,
    china,
    colombia,
    cyprus,
    czechRepublic,
    ecuador,
    hungary,
    iceland,
    indonesia,
    liechtenstein,
    malaysia,
    malta,
    monaco,
    montenegro,
    newZealand,
    pakistan,
    panama,
    peru,
    philippines,
    qatar,
    sanMarino,
    tajikistan,
    uzbekistan,
    vietnam,
    bosniaAndHerzegovina,
    egypt,
    nigeria
};

namespace VlessLocations {

inline constexpr int count = 86;

// Every value in table order.
const std::array<VlessLocationNew, count>& all();

int index(VlessLocationNew l);
// The value name as written in the table, e.g. "unitedKingdom".
QString name(VlessLocationNew l);
// The country text searched for in titles and kept in the stored JSON, e.g. "United Kingdom".
const QString& location(VlessLocationNew l);
// "assets/flags/<stem>.webp" and "assets/flags_circle/<stem>.webp".
QString flag(VlessLocationNew l);
QString flagCircle(VlessLocationNew l);
// The picture stem: the location text without spaces ("MaltaFix" for Malta).
QString pictureStem(VlessLocationNew l);

// The entry whose location text equals `text` exactly (case-sensitive).
std::optional<VlessLocationNew> fromLocationText(QStringView text);

// The entry furthest down the table whose location text `title` contains (case-sensitive).
std::optional<VlessLocationNew> lastNamedIn(QStringView title);

inline const QString notFoundFlag = QStringLiteral("assets/flags/notfound.webp");
inline const QString notFoundFlagCircle = QStringLiteral("assets/flags_circle/notfound.webp");

}  // namespace VlessLocations
