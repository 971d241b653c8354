#include "core/user_home.h"

#include <QDir>
#include <QtGlobal>

namespace UserHome {

Result<void> check() {
#ifdef Q_OS_WIN
    return {};
#else
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) {
        return failure(missingText);
    }
    return {};
#endif
}

}  // namespace UserHome
