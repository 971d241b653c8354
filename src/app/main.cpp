#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include "backend/allowed_domains.h"
#include "backend/api.h"
#include "connection/connection_provider.h"
#include "connection/net_adapters.h"
#include "core/app_info.h"
#include "core/deployment_settings.h"
#include "core/preferences.h"
#include "core/startup_housekeeping.h"
#include "keys/vpn_key_import.h"
#include "keys/vpn_keys_provider.h"
#include "models/model_registry.h"
#include "platform/dll.h"
#include "platform/termination_signals.h"
#include "ui/app_shell.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppInfo::applyApplicationIdentity();
    // The window only hides on close; the process lives in the tray until "Quit".
    QApplication::setQuitOnLastWindowClosed(false);
    // Installed first, so a stop request during the start is not lost.
    TerminationSignals termination;

    const DeploymentSettings settings = DeploymentSettings::load();
    Preferences preferences;
    // Held for the whole run: talvovpn-cli refuses to change keys meanwhile, since this program
    // keeps its own list in memory and would write it over their change.
    QDir().mkpath(QFileInfo(preferences.windowLockPath()).absolutePath());
    QLockFile windowLock(preferences.windowLockPath());
    windowLock.setStaleLockTime(0);
    if (!windowLock.tryLock(0)) {
        qInfo().noquote() << "Another program holds the key store's lock; keys changed from"
                          << "talvovpn-cli meanwhile may be written over";
    }
    Dll dll;

    // The service's key domains: refreshed now and every minute for the whole run.
    AllowedDomains allowedDomains(Api::configFrom(settings));

    // Adapters a crashed TUN core left behind; not waited for.
    NetAdapters netAdapters;
    netAdapters.deleteUnknowns();

    StartupHousekeeping::run(dll);

    AppShell shell(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets")));
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &shell,
                     &AppShell::quit);
    shell.show();

    // The key store starts reading the stored keys (and converting legacy ones) at once.
    VpnKeysProvider vpnKeysProvider(preferences, VpnKeyImport(VpnKeyImport::configFrom(settings)));

    ModelRegistry registry(settings, preferences, dll, netAdapters, vpnKeysProvider);
    registry.appState();
    ConnectionProvider& connection = registry.connectionProvider();
    registry.appVersionProvider();

    // Leaving: start the disconnection, give it a second, then end with code 0.
    shell.setLeavingStep([&connection] { connection.disconnect(); }, ConnectionProvider::corePause);

    const int code = app.exec();
    registry.dispose();
    return code;
}
