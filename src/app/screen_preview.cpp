/*
 * Steers the running program to the screen named in `_name` and prints one line on standard output
 * when it has got there. Nothing polls: the models' change signals and the main page's first-frame
 * signal all lead to `_step`, which checks from the top whether the named screen can be opened yet
 * and returns quietly when it cannot. Work spread over several signals, such as connecting and
 * then pinning a location, is remembered in the boolean members so that no stage is started twice.
 * `_done` closes the sequence, and later signals then change nothing.
 */
#include "screen_preview.h"

#include <QLineEdit>
#include <QTimer>
#include <cstdio>

#include "backend/app_version_provider.h"
#include "connection/connection_provider.h"
#include "keys/vpn_keys_provider.h"
#include "models/app_state.h"
#include "models/location_picker_model.h"
#include "models/model_registry.h"
#include "ui/change_location_dialog.h"
#include "ui/key_card_new.h"
#include "ui/kit/my_button.h"
#include "ui/location_search_box.h"
#include "ui/main_page.h"
#include "ui/my_app.h"
#include "ui/navigator.h"
#include "ui/sni_settings_info_dialog.h"
#include "ui/vpn_tab.h"

// No step is run here, so even a name without conditions, such as "about", waits for the first
// signal. The app and the registry are held by reference and must outlive this object; main resets
// the preview before it takes them down.
ScreenPreview::ScreenPreview(QString name, MyApp& app, ModelRegistry& registry, QObject* parent)
    : QObject(parent), _name(std::move(name)), _app(app), _registry(registry) {
    // Steps that wait for a model retry on each of its notifications.
    connect(&_registry.appVersionProvider(), &AppVersionProvider::changed, this,
            &ScreenPreview::_step);
    connect(&_registry.vpnKeysProvider(), &VpnKeysProvider::changed, this, &ScreenPreview::_step);
    connect(&_registry.connectionProvider(), &ConnectionProvider::changed, this,
            &ScreenPreview::_step);
    connect(_app.mainPage(), &MainPage::firstFrameDone, this, [this] {
        // Set before the step, which for several names refuses to go on while this is false.
        _firstFrameDone = true;
        _step();
    });
}

void ScreenPreview::_ready() {
    // Set at once and not in the timer, or a model signal during the 100 ms would open the screen
    // a second time.
    _done = true;
    // After the frame that shows the screen.
    QTimer::singleShot(100, this, [] {
        std::fputs("ready\n", stdout);
        // Standard output is usually block-buffered when it goes to a pipe, so without the flush a
        // waiting script would not see the line until much later.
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
        // While the banner is hidden nothing is printed, and the next model signal looks again.
        if (_app.mainPage()->updateBanner()->isVisible()) {
            _app.mainPage()->updateBanner()->click();
            _ready();
        }
    } else if (_name == QStringLiteral("connect")) {
        VpnKeysProvider& keys = _registry.vpnKeysProvider();
        // The keys are read after the window shows, so an empty list means little until
        // `isLoaded`. With no stored key this keeps waiting.
        if (keys.isLoaded() && !keys.vpnKeys().isEmpty()) {
            ConnectionProvider& connection = _registry.connectionProvider();
            // The connection stays in its settling pause, so its layer stays on screen.
            connection.setTimingsForTests({std::chrono::hours(1), ConnectionProvider::pollInterval,
                                           ConnectionProvider::connectivityCheckTimeLimit});
            connection.connect(keys.vpnKeys().first());
            _ready();
        }
    } else if (_name.startsWith(QStringLiteral("connected"))) {
        // A suffix that `_stepConnected` does not know behaves like plain "connected".
        _stepConnected();
    } else if (_name == QStringLiteral("mask-dialog") || _name == QStringLiteral("mask-help")) {
        const QList<KeyCardNew*>& cards = _app.mainPage()->vpnTab()->cards();
        if (_firstFrameDone && !cards.isEmpty()) {
            if (_name == QStringLiteral("mask-dialog")) {
                cards.first()->showChangeSniDialog();
            } else {
                SniSettingsInfoDialog::show(cards.first(), _registry.appState());
            }
            _ready();
        }
    } else if (_name.startsWith(QStringLiteral("picker"))) {
        _stepPicker();
    } else {
        std::fprintf(stdout, "unknown screen\n");
        std::fflush(stdout);
        // Ends the sequence without "ready", so the message appears once and not on every signal.
        _done = true;
    }
}

// Passes through its stages over several signals: wait for the key, connect it, wait until the
// connection is settled, pin if asked, report. Each run repeats the earlier checks, so a
// connection that drops meanwhile sends it back to waiting.
void ScreenPreview::_stepConnected() {
    VpnKeysProvider& keys = _registry.vpnKeysProvider();
    ConnectionProvider& connection = _registry.connectionProvider();
    const bool second = _name == QStringLiteral("connected-second");
    const bool pinned = _name == QStringLiteral("connected-pinned");
    // "connected-second" needs two keys: with one stored, size 1 <= index 1 holds and the step
    // waits.
    const qsizetype index = second ? 1 : 0;
    if (!_firstFrameDone || !keys.isLoaded() || keys.vpnKeys().size() <= index) {
        return;
    }
    const VpnKeyPtr key = keys.vpnKeys()[index];
    if (!_connectStarted) {
        // Raised before the call, so that a change signalled from inside `connect` cannot start a
        // second connection.
        _connectStarted = true;
        connection.connect(key);
        return;
    }
    const KeyLocations& locations = connection.locations();
    // Connected, checked and with the balancer's first answer, as a user sees it a moment later.
    if (connection.state() != ConnectionProviderState::connect || !connection.isOnline() ||
        (key->vlessStatics.size() > 1 && !locations.active)) {
        return;
    }
    // Asked for once. With a single server there is nothing to choose, so no request is made.
    if (pinned && !_pinRequested && locations.servers.size() > 1) {
        _pinRequested = true;
        connection.changeLocation(locations.servers.last());
    }
    if (pinned && !locations.pinned) {
        return;
    }
    _ready();
}

// Works in stages like `_stepConnected`, but with the first key only, and it waits for the delays
// instead of the online check.
void ScreenPreview::_stepPicker() {
    VpnKeysProvider& keys = _registry.vpnKeysProvider();
    ConnectionProvider& connection = _registry.connectionProvider();
    if (!_firstFrameDone || !keys.isLoaded() || keys.vpnKeys().isEmpty()) {
        return;
    }
    if (!_connectStarted) {
        _connectStarted = true;
        connection.connect(keys.vpnKeys().first());
        return;
    }
    const KeyLocations& locations = connection.locations();
    const bool severalServers = locations.servers.size() > 1;
    // Connected, the delays read, and the first location pinned as every connect does.
    if (connection.state() != ConnectionProviderState::connect || locations.pings.isEmpty() ||
        (severalServers && !locations.active)) {
        return;
    }
    // Each picker name with a suffix wants the automatic choice; only the bare "picker" keeps the
    // pin.
    const bool automatic = _name != QStringLiteral("picker");
    if (!_pinSettled) {
        if (!locations.pinned) {
            return;
        }
        // Remembers that the pin has been seen. The automatic names remove it just below, and
        // without this flag the check for a missing pin would then hold them back for good.
        _pinSettled = true;
        if (automatic && severalServers) {
            connection.changeLocation(nullptr);
            return;
        }
    }
    // The picker must not open until the removal of the pin shows in the model. A key with one
    // server keeps its pin and goes straight on.
    if (automatic && severalServers && locations.pinned) {
        return;
    }
    Navigator* navigator = Navigator::of(_app.mainPage());
    // `_done` is still false here, so the next signal tries again.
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
