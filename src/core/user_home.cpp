#include "core/user_home.h"

#include <QDir>
#include <QtGlobal>

namespace UserHome {

Result<void> check() {
#ifdef Q_OS_WIN
    return Result<void>::success();
#else
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) {
        return Result<void>::failure(missingText);
    }
    return Result<void>::success();
#endif
}

}  // namespace UserHome
