#include "ui/my_app.h"

#include <QLabel>
#include <QVBoxLayout>

#include "backend/app_version_provider.h"
#include "connection/connection_provider.h"
#include "keys/vpn_keys_provider.h"
#include "models/app_state.h"
#include "models/model_registry.h"
#include "ui/barrier.h"
#include "ui/forbidden_version_panel.h"
#include "ui/kit/app_fonts.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/size_factor.h"
#include "ui/kit/spinner.h"
#include "ui/main_page.h"
#include "ui/navigator.h"
#include "ui/new_version_dialog.h"

namespace {

// What a blocking layer shows in its middle: a white spinner and, below it, a text.
QWidget* layerContent(const QString& text) {
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* spinner = new Spinner(KitColors::white, content);
    spinner->setSideFraction(0.07);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    // A null text, as the migration layer passes, gives the spinner alone.
    if (!text.isNull()) {
        column->addSpacing(20);
        auto* label = new QLabel(text, content);
        // _updateLayers finds the label by this name to change its text, so the two strings must
        // match.
        label->setObjectName(QStringLiteral("blockText"));
        label->setAlignment(Qt::AlignCenter);
        label->setFont(AppFonts::robotoMono(20));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, KitColors::white);
        label->setPalette(palette);
        column->addWidget(label);
    }
    return content;
}

}  // namespace

// Keeps references to the registry's objects, so these must outlive the widget. The closing call
// of _updateLayers covers conditions that already hold at the start and may bring no signal.
MyApp::MyApp(ModelRegistry& registry, const DeploymentSettings& settings, Dll& dll, QWidget* parent)
    : QWidget(parent),
      _appState(registry.appState()),
      _connection(registry.connectionProvider()),
      _versions(registry.appVersionProvider()),
      _keys(registry.vpnKeysProvider()),
      _settings(settings) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _mainPage = new MainPage(_appState, _connection, _keys, _versions, settings, dll, this);
    column->addWidget(_mainPage);
    _navigator = new Navigator(this);

    connect(&_appState, &AppState::changed, this, &MyApp::_updateLayers);
    connect(&_connection, &ConnectionProvider::changed, this, &MyApp::_updateLayers);
    connect(&_versions, &AppVersionProvider::changed, this, &MyApp::_updateLayers);
    connect(&_keys, &VpnKeysProvider::changed, this, &MyApp::_updateLayers);
    _updateLayers();
}

QString MyApp::blockText(const AppState& appState, ConnectionProviderState state) {
    switch (state) {
        case ConnectionProviderState::connecting:
            return appState.localeCustom().text(TextKey::connecting);
        case ConnectionProviderState::disconnecting:
            return appState.localeCustom().text(TextKey::disconnecting);
        case ConnectionProviderState::reconnecting:
            return appState.localeCustom().text(TextKey::reconnecting);
        case ConnectionProviderState::connect:
        case ConnectionProviderState::disconnect:
            break;
    }
    return {};
}

bool MyApp::_isMigrating() const {
    return _keys.isMigrating();
}

// Looks through the array from index `order` upwards, counting from 0, and returns the first layer
// that exists. For a new connection layer (index 0) the call is made with 1; if there is no
// forbidden layer but a migration layer, it returns the migration layer.
Barrier* MyApp::_layerAbove(int order) const {
    const QPointer<Barrier> layers[] = {_connectionLayer, _forbiddenLayer, _migrationLayer};
    for (int i = order; i < 3; ++i) {
        if (layers[i]) {
            return layers[i];
        }
    }
    return nullptr;
}

void MyApp::_updateLayers() {
    struct Layer {
        QPointer<Barrier>& slot;
        bool wanted;
        Barrier* (MyApp::*make)();
    };
    const ConnectionProviderState state = _connection.state();
    const bool changing =
        state != ConnectionProviderState::disconnect && state != ConnectionProviderState::connect;
    Layer layers[] = {
        {_connectionLayer, changing, &MyApp::_makeConnectionLayer},
        {_forbiddenLayer, _versions.isForbiddenVersion(), &MyApp::_makeForbiddenLayer},
        {_migrationLayer, _isMigrating(), &MyApp::_makeMigrationLayer}};
    for (int i = 0; i < 3; ++i) {
        Layer& layer = layers[i];
        if (!layer.wanted) {
            delete layer.slot.data();
            continue;
        }
        if (!layer.slot) {
            layer.slot = (this->*layer.make)();
            layer.slot->show();
            // A new layer goes under the layers above it (the navigator keeps pages and
            // dialogs over all of them).
            if (Barrier* above = _layerAbove(i + 1)) {
                layer.slot->stackUnder(above);
            }
        }
    }
    // The keyboard cannot get under the layers any more than the pointer can.
    Barrier* topmost = _migrationLayer   ? _migrationLayer.data()
                       : _forbiddenLayer ? _forbiddenLayer.data()
                                         : _connectionLayer.data();
    _navigator->setBlockingLayer(topmost);
    if (_connectionLayer) {
        if (auto* label = _connectionLayer->findChild<QLabel*>(QStringLiteral("blockText"))) {
            label->setText(blockText(_appState, state));
        }
    }
}

Barrier* MyApp::_makeConnectionLayer() {
    return new Barrier(this, layerContent(blockText(_appState, _connection.state())), layerOpacity,
                       false);
}

Barrier* MyApp::_makeForbiddenLayer() {
    auto* panel = new ForbiddenVersionPanel(_appState, [this] { _openForbiddenUpdate(); });
    return new Barrier(this, panel, layerOpacity, false);
}

Barrier* MyApp::_makeMigrationLayer() {
    return new Barrier(this, layerContent(QString()), layerOpacity, false);
}

// Runs from the panel's callback, when the version record may be gone or list no downloads, hence
// the check. Unlike the main page's banner, it does not ask whether the version is beta or stable.
void MyApp::_openForbiddenUpdate() {
    const std::optional<AppVersion>& next = _versions.newVersion();
    if (!next || next->downloadUrls.isEmpty()) {
        return;
    }
    NewVersionDialog::show(this, _appState, _settings, next->downloadUrls.first());
}
