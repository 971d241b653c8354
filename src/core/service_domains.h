#pragma once

#include <QStringList>

// The service's list of key domains for the whole run: the backend's refresh replaces it, key
// import reads it to tell the service's own keys from foreign ones. It sits this low so that
// both can reach it; it is the program's one global of this kind.
class ServiceDomains {
public:
    // Empty at start and after every failed refresh. While it is empty, every key counts as the
    // service's own.
    static inline QStringList domains;
};
