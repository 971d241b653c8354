#pragma once

#include <QCoreApplication>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <memory>
#include <vector>

#include "connection/utils.h"

// A loopback port range nearly used up, as on a machine full of listeners: the test holds every
// port of it but `free` ones, from its middle. The range is a window of `size` ports above the
// system's ephemeral ports that the test could bind whole, so tests running side by side
// each hold a window of their own.
class CrowdedRange {
public:
    CrowdedRange(int size, int free) {
        constexpr int areaFirst = 61000;
        const int windows = (65535 - areaFirst + 1) / size;
        const int start = static_cast<int>(QCoreApplication::applicationPid() % windows);
        for (int i = 0; i < windows && _held.empty(); ++i) {
            const int first = areaFirst + ((start + i) % windows) * size;
            range = PortRange{first, first + size - 1};
            _holdWhole();
        }
        for (int i = 0; i < free && !_held.empty(); ++i) {
            auto middle = _held.begin() + static_cast<std::ptrdiff_t>(_held.size() / 2);
            freePorts.append((*middle)->serverPort());
            _held.erase(middle);
        }
    }

    PortRange range;
    QList<int> freePorts;

private:
    // All of the range, or nothing.
    void _holdWhole() {
        for (int port = range.first; port <= range.last; ++port) {
            auto server = std::make_unique<QTcpServer>();
            if (!server->listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
                _held.clear();
                return;
            }
            _held.push_back(std::move(server));
        }
    }

    std::vector<std::unique_ptr<QTcpServer>> _held;
};
