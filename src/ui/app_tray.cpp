/*
 * Puts an icon in the system tray and turns its use into two signals, one for the menu's entry and
 * one for a click.
 */
#include "ui/app_tray.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include "core/app_info.h"

AppTray::AppTray(const QString& iconPath, QObject* parent)
    : QObject(parent), _icon(new QSystemTrayIcon(this)), _menu(new QMenu()) {
    _icon->setIcon(QIcon(iconPath));
    _icon->setToolTip(QString::fromLatin1(AppInfo::windowTitle));
    _quit = _menu->addAction(QStringLiteral("Quit"));
    connect(_quit, &QAction::triggered, this, &AppTray::quitRequested);
    _icon->setContextMenu(_menu);
    connect(_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Other reasons, such as the request for the context menu, must not raise the
                // window.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    Q_EMIT activated();
                }
            });
    _icon->show();
}

AppTray::~AppTray() {
    // The icon does not take ownership of its menu.
    delete _menu;
}
