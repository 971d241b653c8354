#pragma once

#include <QWidget>

#include "connection/error_reporter.h"
#include "models/tab_controller.h"

class AboutTab;
class AppState;
class AppVersionProvider;
class ConnectionProvider;
class DeploymentSettings;
class Dll;
class MyButton;
class MyButtonB;
class MyTabBar;
class MyTabBarButton;
class QLabel;
class QStackedWidget;
class VpnKeysProvider;
class VpnTab;

// The page under the app's layers: the header (logo, title, settings and add buttons), the two
// tabs (VPN, kept alive, and About, built when first shown), the optional-update banner, the tab
// bar and the version label. After its first frame it renews the firewall rules; their failures
// appear as error dialogs over it.
class MainPage : public QWidget, public TabController, public ErrorReporter {
    Q_OBJECT
public:
    MainPage(AppState& appState, ConnectionProvider& connection, VpnKeysProvider& keys,
             AppVersionProvider& versions, const DeploymentSettings& settings, Dll& dll,
             QWidget* parent = nullptr);
    ~MainPage() override;

    // TabController: shows tab `index` (0 = VPN, 1 = About).
    void animateTo(int index) override;
    int currentTab() const;

    // ErrorReporter: the firewall set-up's failures.
    void showError(const QString& text) override;

    // Does nothing on this platform.
    void showBatteryOptimizationDialog() {}
    // Renews the firewall rules of both cores (synchronous; failures as error dialogs).
    void handleFirewallRules();

    // What the settings button does: the settings screen as a page over this one.
    void openSettings();
    // What the update banner does: the beta notice first for a beta, the update dialog at once
    // for a stable version, nothing otherwise.
    void onUpdateBanner();

    MyButtonB* settingsButton() const { return _settingsButton; }
    MyButtonB* addButton() const { return _addButton; }
    MyButton* updateBanner() const { return _banner; }
    MyTabBarButton* tabButton(int index) const;
    MyTabBar* tabBar() const { return _tabBar; }
    QLabel* versionLabel() const { return _version; }
    VpnTab* vpnTab() const { return _vpnTab; }
    // Null until the About tab was first shown.
    AboutTab* aboutTab() const { return _aboutTab; }

Q_SIGNALS:
    // The first frame's work (the firewall renewal) is done.
    void firstFrameDone();

protected:
    // Tab runs header, tab body, tab bar, round again.
    bool focusNextPrevChild(bool next) override;

private:
    void _redraw();
    // The controls Tab stops at, in that order.
    QList<QWidget*> _tabStops() const;
    void _afterFirstFrame();
    void _openUpdateDialog(const QString& url);

    AppState& _appState;
    ConnectionProvider& _connection;
    VpnKeysProvider& _keys;
    AppVersionProvider& _versions;
    const DeploymentSettings& _settings;
    Dll& _dll;

    QWidget* _header;
    QLabel* _logo;
    QLabel* _title;
    MyButtonB* _settingsButton;
    MyButtonB* _addButton;
    QStackedWidget* _tabs;
    VpnTab* _vpnTab;
    AboutTab* _aboutTab = nullptr;
    QWidget* _bottom;
    MyButton* _banner;
    MyTabBar* _tabBar;
    MyTabBarButton* _vpnButton;
    MyTabBarButton* _aboutButton;
    QLabel* _version;
};
