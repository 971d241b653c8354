#include "app/window_program.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>

#include "backend/allowed_domains.h"
#include "backend/api.h"
#include "connection/connection_provider.h"
#include "connection/net_adapters.h"
#include "core/app_info.h"
#include "core/deployment_settings.h"
#include "core/preferences.h"
#include "core/startup_housekeeping.h"
#include "core/user_home.h"
#include "core/window_lock.h"
#include "keys/vpn_key_import.h"
#include "keys/vpn_keys_provider.h"
#include "models/app_state.h"
#include "models/model_registry.h"
#include "platform/console.h"
#include "platform/dll.h"
#include "platform/freed_memory.h"
#include "platform/installed_layout.h"
#include "platform/termination_signals.h"
#include "ui/app_shell.h"
#include "ui/app_window.h"
#include "ui/kit/app_fonts.h"
#include "ui/kit/pictures.h"
#include "ui/kit/start_pictures.h"
#include "ui/my_app.h"

int WindowProgram::run(int argc, char** argv, const Addition& addition,
                       const ConnectionProvider::Config& connectionConfig) {
    Console::installMessageHandler();
    // Before anything is read or written: without a home the store would land under /.local.
    // Both languages, since the chosen one is kept in the store that cannot be found.
    if (const Result<void> home = UserHome::check(); !home) {
        std::fprintf(stderr, "talvovpn: %s\ntalvovpn: %s\n", qPrintable(home.error().text),
                     qPrintable(UserHome::missingTextRu));
        return 1;
    }
    QApplication app(argc, argv);
    AppInfo::applyApplicationIdentity();
    QGuiApplication::setDesktopFileName(QString::fromLatin1(AppInfo::desktopId));
    const InstalledLayout layout = InstalledLayout::ofThisProgram();
    if (const Result<void> entered = layout.enter(); !entered) {
        qCWarning(talvoCore, "%s", qPrintable(entered.error().text));
    }
    // The window only hides on close; the process lives in the tray until "Quit".
    QApplication::setQuitOnLastWindowClosed(false);
    // Installed first, so a stop request during the start is not lost.
    TerminationSignals termination;

    const DeploymentSettings settings = DeploymentSettings::load();
    Preferences preferences;
    Dll dll;

    // Taken on a thread while the window is set up; the key store reads once it is settled.
    WindowLock windowLock(preferences.windowLockPath());

    // The service's key domains: refreshed once the first frame is out, then every minute for
    // the whole run.
    std::unique_ptr<AllowedDomains> allowedDomains;

    // Adapters a crashed TUN core left behind; not waited for.
    NetAdapters netAdapters;
    netAdapters.deleteUnknowns();

    // The helper library's chores (its logs, what an earlier run left behind) wait for the
    // first frame, below.
    StartupHousekeeping::beforeWindow();

    // Pictures and fonts are read from the folder that holds assets/ (shared data when installed).
    setAssetRoot(QFileInfo(layout.assetsDir()).path());
    // A missing font file falls back to the default face with one log line.
    AppFonts::registerAll();

    AppShell shell(layout.assetsDir());
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &shell,
                     &AppShell::quit);
    shell.show();

    // The key store reads the stored keys (and converts legacy ones) once the lock is settled:
    // at once when it already is, as nearly always; otherwise the window shows without them
    // and they follow, instead of the window waiting for the disk.
    VpnKeysProvider vpnKeysProvider(preferences, VpnKeyImport(VpnKeyImport::configFrom(settings)),
                                    nullptr, VpnKeysProvider::Reading::whenStarted);
    windowLock.whenSettled(&vpnKeysProvider, [&windowLock, &vpnKeysProvider] {
        if (!windowLock.isHeld()) {
            qCInfo(talvoCore).noquote()
                << "Another program holds the key store's lock; keys changed from"
                << "talvovpn-cli meanwhile may be written over";
        }
        vpnKeysProvider.startReading();
    });

    ModelRegistry registry(settings, preferences, dll, netAdapters, vpnKeysProvider,
                           connectionConfig);
    registry.appState();
    ConnectionProvider& connection = registry.connectionProvider();
    registry.appVersionProvider();
    // The pictures the last start drew first, kept decoded; this start's are kept once its
    // first frame is out.
    StartPictures startPictures(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                QStringLiteral("/start_pictures"));
    useStartPictures(&startPictures);
    // Once the first frame is out: the start's work through the helper library (loading it and
    // its first calls take longer than the rest of the window's setup), the pictures, then the
    // domain list.
    QObject::connect(&shell, &AppShell::firstFrameShown, &shell,
                     [&startPictures, &dll, &registry, &allowedDomains, &settings] {
                         StartupHousekeeping::truncateCoreLogs(dll);
                         registry.appState().fixOldError();
                         useStartPictures(nullptr);
                         startPictures.keep();
                         allowedDomains =
                             std::make_unique<AllowedDomains>(Api::configFrom(settings));
                     });
    // Reading the stored list leaves its parse's memory (tens of MiB for thousands of keys) freed
    // but held: it goes back to the system once the list is read and the first frame is out,
    // whichever comes last. On the next turn: the reading frees its document after notifying.
    bool firstFrameOut = false;
    bool readingMemoryReturned = false;
    const auto returnReadingMemory = [&app, &firstFrameOut, &readingMemoryReturned,
                                      &vpnKeysProvider] {
        if (firstFrameOut && vpnKeysProvider.isLoaded() && !readingMemoryReturned) {
            readingMemoryReturned = true;
            QMetaObject::invokeMethod(&app, &returnFreedMemory, Qt::QueuedConnection);
        }
    };
    QObject::connect(&shell, &AppShell::firstFrameShown, &shell,
                     [&firstFrameOut, returnReadingMemory] {
                         firstFrameOut = true;
                         returnReadingMemory();
                     });
    QObject::connect(&vpnKeysProvider, &VpnKeysProvider::changed, &shell, returnReadingMemory);
    auto* root = new MyApp(registry, settings, dll);
    shell.window()->setRootScreen(root);

    std::unique_ptr<QObject> added;
    if (addition) {
        added = addition(Parts{*root, registry, settings});
    }

    // Leaving: start the disconnection, give it a second, then end with code 0.
    shell.setLeavingStep([&connection] { connection.disconnect(); }, ConnectionProvider::corePause);

    const int code = app.exec();
    // A run that ended before its first frame still points the pictures at this start's.
    useStartPictures(nullptr);
    added.reset();
    // The screens go before the models they read.
    shell.window()->setRootScreen(nullptr);
    registry.dispose();
    return code;
}
