#pragma once

#include <QCoreApplication>

#include "connection/utils.h"

// Test processes run side by side: each draws its ports from a window of its own, so two of
// them cannot pick the same free port between the probe and the core's own bind.
inline PortRange processPortRange() {
    const int window = static_cast<int>(QCoreApplication::applicationPid() % 220);
    const int first = 15000 + window * 200;
    return PortRange{first, first + 199};
}
