/*
 * Completes with false without suspending, so a caller awaiting it continues straight away.
 */
#include "backend/google_play_update_checker.h"

QCoro::Task<bool> GooglePlayUpdateChecker::check() {
    co_return false;
}
