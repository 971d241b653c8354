#pragma once

#include <qcoro/qcorotask.h>

// The store update checker. Desktop builds are not distributed through a store, so it never
// finds an update and asks nobody.
class GooglePlayUpdateChecker {
public:
    QCoro::Task<bool> check();
};
