/*
 * Hands the header's constants to QCoreApplication, whose static setters also work before an
 * application object exists.
 */
#include "core/app_info.h"

#include <QCoreApplication>

namespace AppInfo {

void applyApplicationIdentity() {
    QCoreApplication::setOrganizationName(QString::fromLatin1(organizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(version));
}

}  // namespace AppInfo
