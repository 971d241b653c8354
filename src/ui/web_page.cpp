/*
 * Checks an address's scheme before handing it to the desktop.
 */
#include "ui/web_page.h"

#include <QDesktopServices>
#include <QUrl>

bool isWebPage(const QUrl& page) {
    // QUrl keeps schemes in lower case, so HTTPS passes too.
    return page.isValid() &&
           (page.scheme() == QLatin1String("https") || page.scheme() == QLatin1String("http"));
}

bool openWebPage(const QUrl& page) {
    if (!isWebPage(page)) {
        return false;
    }
    QDesktopServices::openUrl(page);
    return true;
}
