/*
 * Drives the program's window to one named screen and prints "ready" on standard output shortly
 * after reaching it. _step() runs again on each notification of the version, keys, connection and
 * location models, on the first frame and, for key screens, on navigator and key page changes.
 * Each call looks at what is already true, does what it can and otherwise returns to wait. Flags
 * such as _connectStarted, _opened and _acted remember actions already begun, and _done ends the
 * stepping.
 */
#include "screen_preview.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

#include "backend/app_version_provider.h"
#include "connection/connection_provider.h"
#include "keys/vpn_keys_provider.h"
#include "models/app_state.h"
#include "models/location_picker_model.h"
#include "models/model_registry.h"
#include "ui/alien_key_dialog.h"
#include "ui/change_location_dialog.h"
#include "ui/delete_key_dialog.h"
#include "ui/error_dialog.h"
#include "ui/key_card_list.h"
#include "ui/key_card_new.h"
#include "ui/key_page_new.h"
#include "ui/kit/my_button.h"
#include "ui/location_search_box.h"
#include "ui/main_page.h"
#include "ui/my_app.h"
#include "ui/navigator.h"
#include "ui/paste_button.h"
#include "ui/qr_adding_key_screen.h"
#include "ui/sni_settings_info_dialog.h"
#include "ui/vpn_tab.h"

ScreenPreview::ScreenPreview(QString name, QString pasteText, MyApp& app, ModelRegistry& registry,
                             const DeploymentSettings& settings, QObject* parent)
    : QObject(parent),
      _name(std::move(name)),
      _pasteText(std::move(pasteText)),
      _app(app),
      _registry(registry),
      _settings(settings) {
    // Steps that wait for a model retry on each of its notifications.
    connect(&_registry.appVersionProvider(), &AppVersionProvider::changed, this,
            &ScreenPreview::_step);
    connect(&_registry.vpnKeysProvider(), &VpnKeysProvider::changed, this, &ScreenPreview::_step);
    connect(&_registry.connectionProvider(), &ConnectionProvider::changed, this,
            &ScreenPreview::_step);
    connect(&_registry.connectionProvider().locationMonitor(), &LocationMonitor::changed, this,
            &ScreenPreview::_step);
    connect(_app.mainPage(), &MainPage::firstFrameDone, this, [this] {
        _firstFrameDone = true;
        _step();
    });
}

// Called before the preview exists, as the connection is built with this. The name has to match
// exactly, so the connected screens keep the default timings and can get past the pause.
ConnectionProvider::Config ScreenPreview::connectionFor(const QString& name) {
    ConnectionProvider::Config config;
    if (name == QStringLiteral("connect")) {
        // The connection stays in its settling pause, so its layer stays on screen.
        config.timings.pause = std::chrono::hours(1);
    }
    return config;
}

void ScreenPreview::_ready() {
    // Set now, not when the timer fires, so that a notification within the 100 ms starts no
    // further step.
    _done = true;
    // After the frame that shows the screen.
    QTimer::singleShot(100, this, [] {
        std::fputs("ready\n", stdout);
        // Standard output into a pipe is buffered, so without the flush a waiting script would not
        // see the line until exit.
        std::fflush(stdout);
    });
}

void ScreenPreview::_step() {
    if (_done) {
        return;
    }
    if (_name == QStringLiteral("main")) {
        // As the program looks once the first frame's work is done and the version is known.
        if (_firstFrameDone && _registry.appVersionProvider().currentVersion()) {
            _ready();
        }
    } else if (_name == QStringLiteral("about")) {
        _registry.appState().changeTab(1);
        _ready();
    } else if (_name == QStringLiteral("settings")) {
        _app.mainPage()->openSettings();
        _ready();
    } else if (_name == QStringLiteral("update-banner")) {
        if (_app.mainPage()->updateBanner()->isVisible()) {
            _app.mainPage()->updateBanner()->click();
            _ready();
        }
    } else if (_name == QStringLiteral("connect")) {
        VpnKeysProvider& keys = _registry.vpnKeysProvider();
        if (keys.isLoaded() && !keys.vpnKeys().isEmpty()) {
            _registry.connectionProvider().connect(keys.vpnKeys().first());
            _ready();
        }
    } else if (_name.startsWith(QStringLiteral("connected"))) {
        _stepConnected();
    } else if (_name == QStringLiteral("mask-dialog") || _name == QStringLiteral("mask-help")) {
        KeyCardNew* card = _app.mainPage()->vpnTab()->list()->cardAt(0);
        if (_firstFrameDone && card) {
            if (_name == QStringLiteral("mask-dialog")) {
                card->showChangeSniDialog();
            } else {
                SniSettingsInfoDialog::show(card, _registry.appState());
            }
            _ready();
        }
    } else if (_name.startsWith(QStringLiteral("picker"))) {
        _stepPicker();
    } else if (_keyScreens()) {
        // Stepped by the page's own notifications and the navigator's.
    } else {
        std::fprintf(stdout, "unknown screen\n");
        std::fflush(stdout);
        // Keeps further notifications from printing the line again.
        _done = true;
    }
}

void ScreenPreview::_stepConnected() {
    VpnKeysProvider& keys = _registry.vpnKeysProvider();
    ConnectionProvider& connection = _registry.connectionProvider();
    LocationMonitor& monitor = _registry.connectionProvider().locationMonitor();
    const bool second = _name == QStringLiteral("connected-second");
    const bool pinned = _name == QStringLiteral("connected-pinned");
    // connected-second takes index 1, so with one stored key the size check below (1 <= 1) goes on
    // waiting; the other names need just one key.
    const qsizetype index = second ? 1 : 0;
    if (!_firstFrameDone || !keys.isLoaded() || keys.vpnKeys().size() <= index) {
        return;
    }
    const VpnKeyPtr key = keys.vpnKeys()[index];
    if (!_connectStarted) {
        // Set before connect() so that a notification sent from inside it cannot start a second
        // connection.
        _connectStarted = true;
        connection.connect(key);
        return;
    }
    // The active location is waited for only when the key has more than one server; with a single
    // one there is nothing to choose.
    const KeyLocations& locations = monitor.locations();
    // Connected, checked and with the balancer's first answer, as a user sees it a moment later.
    if (connection.state() != ConnectionProviderState::connect || !monitor.isOnline() ||
        (key->vlessStatics.size() > 1 && !locations.active)) {
        return;
    }
    // Asked for once: later notifications pass here again and, without the flag, would send the
    // change anew.
    if (pinned && !_pinRequested && locations.servers.size() > 1) {
        _pinRequested = true;
        monitor.changeLocation(locations.servers.last());
    }
    if (pinned && !locations.pinned) {
        return;
    }
    _ready();
}

void ScreenPreview::_stepPicker() {
    VpnKeysProvider& keys = _registry.vpnKeysProvider();
    ConnectionProvider& connection = _registry.connectionProvider();
    LocationMonitor& monitor = _registry.connectionProvider().locationMonitor();
    if (!_firstFrameDone || !keys.isLoaded() || keys.vpnKeys().isEmpty()) {
        return;
    }
    if (!_connectStarted) {
        _connectStarted = true;
        connection.connect(keys.vpnKeys().first());
        return;
    }
    const KeyLocations& locations = monitor.locations();
    const bool severalServers = locations.servers.size() > 1;
    // Connected, the delays read, and the first location pinned as every connect does.
    if (connection.state() != ConnectionProviderState::connect || locations.pings.isEmpty() ||
        (severalServers && !locations.active)) {
        return;
    }
    // Plain picker keeps the pin; other picker names show the automatic choice, so with several
    // servers the pin is taken off first.
    const bool automatic = _name != QStringLiteral("picker");
    if (!_pinSettled) {
        if (!locations.pinned) {
            return;
        }
        // Set once the connect's own pin has been seen, since an unpinning sent earlier could be
        // undone by that pin arriving later.
        _pinSettled = true;
        if (automatic && severalServers) {
            monitor.changeLocation(nullptr);
            return;
        }
    }
    // Waits until the unpinning shows in the locations. A single server was not unpinned and
    // passes with its pin.
    if (automatic && severalServers && locations.pinned) {
        return;
    }
    Navigator* navigator = Navigator::of(_app.mainPage());
    // Tried again on the next notification; the flags above keep the connection and the pin from
    // being touched twice.
    if (!navigator) {
        return;
    }
    auto* dialog = new ChangeLocationDialog(_registry.appState(), connection);
    const DialogOptions options = ChangeLocationDialog::dialogOptions();
    navigator->showDialog(dialog, options);
    if (_name == QStringLiteral("picker-sort")) {
        dialog->model().toggleSortOptions();
    } else if (_name == QStringLiteral("picker-search")) {
        dialog->searchBox()->field()->setFocus();
        dialog->searchBox()->field()->setText(QStringLiteral("fin"));
    }
    _ready();
}

// The result says whether the name is a key screen, not whether it is finished: it is true while
// waiting too, since false makes _step() report an unknown screen.
bool ScreenPreview::_keyScreens() {
    const bool keyPage = _name.startsWith(QStringLiteral("key-page"));
    const bool qr = _name == QStringLiteral("qr") || _name == QStringLiteral("qr-error") ||
                    _name == QStringLiteral("qr-spent");
    if (!keyPage && !qr) {
        return false;
    }
    if (!_firstFrameDone) {
        return true;
    }
    Navigator& navigator = *_app.navigator();
    // The argument is a null pointer used for its type alone: given an AlienKeyDialog*, this asks
    // whether the last route is an AlienKeyDialog. Without routes the answer is false.
    const auto topIs = [&navigator](auto* typed) {
        const QList<QWidget*> routes = navigator.routes();
        return !routes.isEmpty() &&
               qobject_cast<std::remove_pointer_t<decltype(typed)>*>(routes.last()) != nullptr;
    };
    const bool editing =
        _name == QStringLiteral("key-page-edit") || _name == QStringLiteral("key-page-delete");
    VpnKeysProvider& keys = _registry.vpnKeysProvider();
    if (!_opened) {
        if (qr) {
            // Set before open(), because a navigator change during it calls _step() again, which
            // must not open a second screen. _qrScreen may still be null then, hence the test for
            // it further down.
            _opened = true;
            connect(&navigator, &Navigator::changed, this, &ScreenPreview::_step);
            _qrScreen = QrAddingKeyScreen::open(navigator, _registry.appState(), keys, _settings);
            if (_name == QStringLiteral("qr")) {
                _ready();
            }
            return true;
        }
        if (!keys.isLoaded() || (editing && keys.vpnKeys().isEmpty())) {
            return true;
        }
        _opened = true;
        connect(&navigator, &Navigator::changed, this, &ScreenPreview::_step);
        std::optional<QString> keyId;
        if (editing) {
            keyId = keys.vpnKeys().first()->id;
        }
        _keyPage = KeyPageNew::open(navigator, _registry.appState(), keys,
                                    _registry.connectionProvider(), _settings, keyId);
        if (_keyPage) {
            connect(&_keyPage->model(), &KeyPageModel::changed, this, &ScreenPreview::_step);
        }
        return true;
    }
    if (qr && _name == QStringLiteral("qr-spent")) {
        // Two phases, split by _acted: the warning is awaited and closed once, then the new code
        // button is awaited. The second phase polls every 100 ms, so it needs no notification when
        // the button appears.
        if (!_acted && topIs(static_cast<AlienKeyDialog*>(nullptr))) {
            // Declined the way a click beside the warning declines it.
            _acted = true;
            navigator.pop();
            QTimer::singleShot(100, this, &ScreenPreview::_step);
        } else if (_acted && _qrScreen && _qrScreen->newCodeButton()->isVisible()) {
            _ready();
        } else if (_acted) {
            QTimer::singleShot(100, this, &ScreenPreview::_step);
        }
        return true;
    }
    if (qr) {
        if (topIs(static_cast<ErrorDialog*>(nullptr))) {
            _ready();
        }
        return true;
    }
    // _keyPage is also null while open() is still running, so a step called from inside it ends
    // here.
    if (!_keyPage || _keyPage->model().nameText().isEmpty()) {
        return true;  // filled after the page's first frame
    }
    KeyPageModel& model = _keyPage->model();
    if (_name == QStringLiteral("key-page")) {
        _ready();
        return true;
    }
    // Pasting fills keyText, which keeps later steps from clicking again. The edit and delete
    // screens skip this and wait below for the stored key's text.
    if (!_acted && !editing && model.keyText().isEmpty()) {
        // Through the paste button, as the user does it.
        const bool invalid = _name == QStringLiteral("key-page-invalid");
        QApplication::clipboard()->setText(invalid ? QStringLiteral("vless://not-a-key@")
                                                   : _pasteText);
        _keyPage->pasteButton()->click();
        return true;
    }
    // The screens below picture or act on a finished result, so nothing goes on while a check is
    // running.
    if (model.isChecking() || model.checksRunning() > 0 || model.keyText().isEmpty()) {
        return true;
    }
    if (_name == QStringLiteral("key-page-valid") || _name == QStringLiteral("key-page-invalid") ||
        _name == QStringLiteral("key-page-edit")) {
        _ready();
    } else if (_name == QStringLiteral("key-page-required")) {
        if (!_acted) {
            _acted = true;
            _keyPage->nameField()->clear();
            model.setNameText(QString());
            // As a pointer pressing it would: the focus on the button, off the name field.
            _keyPage->saveButton()->setFocus(Qt::MouseFocusReason);
            _keyPage->saveButton()->click();
            // Reported in this same pass: with the name now empty, later steps stop at the
            // nameText check above and do not get here.
            _ready();
        }
    } else if (_name == QStringLiteral("key-page-alien")) {
        // Takes two passes: the first clicks save, and a later one, brought by the navigator's
        // change, finds the warning on top.
        if (!_acted) {
            _acted = true;
            _keyPage->saveButton()->click();
        } else if (topIs(static_cast<AlienKeyDialog*>(nullptr))) {
            _ready();
        }
    } else if (_name == QStringLiteral("key-page-delete")) {
        // As with the alien key, the click happens once and the dialog is then awaited as the last
        // route.
        if (!_acted) {
            _acted = true;
            _keyPage->deleteButton()->click();
        } else if (topIs(static_cast<DeleteKeyDialog*>(nullptr))) {
            _ready();
        }
    }
    return true;
}
