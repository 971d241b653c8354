#pragma once

#include <QString>

// The vless:// link of one VLESS + REALITY server over TCP, as the tests write keys. Every
// member holds what most tests want, so a test names only what it is about:
// VlessLink{.host = QStringLiteral("192.0.2.1"), .title = QStringLiteral("Finland")}.text().
struct VlessLink {
    QString id = QStringLiteral("uuid-1");
    QString host = QStringLiteral("h.example");
    int port = 443;
    bool reality = true;  // writes security=reality
    QString publicKey = QStringLiteral("PBK");
    QString shortId = QStringLiteral("ab");
    QString fingerprint = QStringLiteral("chrome");
    QString flow = QStringLiteral("xtls-rprx-vision");
    QString sni = QStringLiteral("s.example");  // empty: no sni member
    QString more{};                             // further members, each beginning with '&'
    QString title = QStringLiteral("Finland 1");

    QString text() const {
        QString link = QStringLiteral("vless://%1@%2:%3?type=tcp").arg(id, host).arg(port);
        if (reality) {
            link += QStringLiteral("&security=reality");
        }
        link += QStringLiteral("&pbk=%1&sid=%2&fp=%3").arg(publicKey, shortId, fingerprint);
        if (!flow.isEmpty()) {
            link += QStringLiteral("&flow=") + flow;
        }
        if (!sni.isEmpty()) {
            link += QStringLiteral("&sni=") + sni;
        }
        return link + more + QStringLiteral("#") + title;
    }
};
