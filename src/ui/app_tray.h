#pragma once

#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The tray icon with the tool tip "Talvo VPN" and a menu whose "Quit" ends the program.
class AppTray : public QObject {
    Q_OBJECT
public:
    explicit AppTray(const QString& iconPath, QObject* parent = nullptr);
    ~AppTray() override;

    QSystemTrayIcon* icon() const { return _icon; }
    QAction* quitAction() const { return _quit; }

Q_SIGNALS:
    void quitRequested();
    void activated();

private:
    QSystemTrayIcon* _icon;
    QMenu* _menu;
    QAction* _quit;
};
