#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The import benchmarks' input: links shaped like a real subscription's, each with a flag,
// a country, a number and a tag in its title.
namespace LinkBlock {

inline QString link(int i) {
    return QStringLiteral(
               "vless://0b6e6c1e-31c8-4e4e-9d0a-5b7c5f0b%1@node%1.example.net:443?type=tcp"
               "&security=reality&pbk=Kx3n9wq0VbG2R1yQm8sT4uZpLcE7aJdHfN6oW5iYtXk&sid=6ba85179e30d"
               "&fp=chrome&sni=www.example.com&flow=xtls-rprx-vision#%F0%9F%87%A9 Germany %1 "
               "[Fast]")
        .arg(i, 4, 10, QLatin1Char('0'));
}

// `links` links, one a line.
inline QString plain(int links) {
    QStringList lines;
    lines.reserve(links);
    for (int i = 0; i < links; ++i) {
        lines.append(link(i));
    }
    return lines.join(QLatin1Char('\n'));
}

inline QString base64(int links) {
    return QString::fromLatin1(plain(links).toUtf8().toBase64());
}

}  // namespace LinkBlock
