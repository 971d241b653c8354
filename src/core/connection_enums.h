/*
 * Defines the connection's states, modes and sort orders, with toName overloads that turn each
 * value into its text.
 */
#pragma once

#include <QString>

enum class ConnectionProviderState { disconnect, connecting, connect, disconnecting, reconnecting };
enum class ConnectMode { vpn, proxy };
enum class VlessSortType { byPing, byAlphabet };

// Value names, as stored in the preferences and printed by the command-line tool.
inline QString toName(ConnectionProviderState s) {
    // Without a default label, compilers that check enum switches can warn when a new state has no
    // name here.
    switch (s) {
        case ConnectionProviderState::disconnect:
            return QStringLiteral("disconnect");
        case ConnectionProviderState::connecting:
            return QStringLiteral("connecting");
        case ConnectionProviderState::connect:
            return QStringLiteral("connect");
        case ConnectionProviderState::disconnecting:
            return QStringLiteral("disconnecting");
        case ConnectionProviderState::reconnecting:
            return QStringLiteral("reconnecting");
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the name is then
    // empty.
    return {};
}

// Whatever is not proxy reads as "vpn", so a third mode would need its own branch.
inline QString toName(ConnectMode m) {
    return m == ConnectMode::proxy ? QStringLiteral("proxy") : QStringLiteral("vpn");
}

// Falls back to "byPing" in the same way.
inline QString toName(VlessSortType t) {
    return t == VlessSortType::byAlphabet ? QStringLiteral("byAlphabet") : QStringLiteral("byPing");
}
