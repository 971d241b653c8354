/*
 * Builds the main page as three stacked regions, the header, the tabs and the bottom bar, and
 * keeps them in step with the app state and the version record. Presses are passed on to the app
 * state, the navigator or a dialog; changes come back as signals that all run _redraw(), which
 * sets the texts, the selected tab and the banner afresh. Work the first frame does not need
 * waits: the About tab is made on its first visit, and the start-up dialog and firewall handling
 * run after that frame. Tab key movement follows the page's own order of regions.
 */
#include "ui/main_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

#include "backend/app_version_provider.h"
#include "connection/connection_provider.h"
#include "connection/firewall_rules.h"
#include "core/app_info.h"
#include "models/app_state.h"
#include "ui/about_tab.h"
#include "ui/capitalize.h"
#include "ui/error_dialog.h"
#include "ui/inform_dialog.h"
#include "ui/key_page_new.h"
#include "ui/kit/after_first_frame.h"
#include "ui/kit/app_fonts.h"
#include "ui/kit/fill_background.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/my_tab_bar.h"
#include "ui/kit/my_tab_bar_button.h"
#include "ui/kit/pictures.h"
#include "ui/kit/size_factor.h"
#include "ui/navigator.h"
#include "ui/new_version_dialog.h"
#include "ui/settings_screen.h"
#include "ui/vpn_tab.h"

namespace {

const QString logoPicture = QStringLiteral("assets/cyber_talvo.webp");
const QColor headerBlue = KitColors::darkBlue;
const QColor bodyBlue = KitColors::blue;
const QColor bottomGrey = KitColors::grey;
const QColor versionGrey{0x55, 0x55, 0x55};

void textColour(QLabel* label, const QColor& colour) {
    // A changed copy is set back, so the label's other colours stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

}  // namespace

MainPage::MainPage(AppState& appState, ConnectionProvider& connection, VpnKeysProvider& keys,
                   AppVersionProvider& versions, const DeploymentSettings& settings, Dll& dll,
                   QWidget* parent)
    : QWidget(parent),
      _appState(appState),
      _connection(connection),
      _keys(keys),
      _versions(versions),
      _settings(settings),
      _dll(dll) {
    auto* column = new QVBoxLayout(this);
    // No margins or spacing, so that the coloured regions touch each other and the page's edges.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _header = new QWidget(this);
    fillBackground(_header, headerBlue);
    _header->setFixedHeight(scaledPixels(this, 0.125));
    // The header is always drawn with the page's first frame; the page itself is covered.
    afterFirstFrame(_header, this, [this] { _afterFirstFrame(); });
    auto* headerRow = new QHBoxLayout(_header);
    headerRow->setContentsMargins(scaledPixels(this, 0.02), 0, scaledPixels(this, 0.02), 0);
    headerRow->setSpacing(scaledPixels(this, 0.015));
    _logo = new QLabel(_header);
    const int logoSide = scaledPixels(this, 0.08);
    _logo->setFixedSize(logoSide, logoSide);
    _logo->setPixmap(loadPicture(logoPicture, QSize(logoSide, logoSide)));
    // The logo is a picture without text, so a screen reader needs the name from here.
    _logo->setAccessibleName(QString::fromLatin1(AppInfo::windowTitle));
    _title = new QLabel(QString::fromLatin1(AppInfo::windowTitle), _header);
    _title->setFont(AppFonts::talvo(sizeFactor(this) * 0.038));
    textColour(_title, KitColors::white);
    _settingsButton = new MyButtonB(QStringLiteral("assets/settings.webp"), QString(), _header);
    _addButton = new MyButtonB(QStringLiteral("assets/add.webp"), QString(), _header);
    headerRow->addWidget(_logo);
    // The stretch gives the title all spare width, which keeps the two buttons at the right edge.
    headerRow->addWidget(_title, 1);
    headerRow->addWidget(_settingsButton);
    headerRow->addWidget(_addButton);
    column->addWidget(_header);

    _tabs = new QStackedWidget(this);
    fillBackground(_tabs, bodyBlue);
    // Only the tab shown first is made here; animateTo() makes the other one when it is asked for.
    _vpnTab = new VpnTab(_appState, _connection, _keys, _settings, _tabs);
    _tabs->addWidget(_vpnTab);
    // The tabs take whatever height the header and the bottom bar leave.
    column->addWidget(_tabs, 1);

    _bottom = new QWidget(this);
    fillBackground(_bottom, bottomGrey);
    auto* bottomColumn = new QVBoxLayout(_bottom);
    bottomColumn->setContentsMargins(scaledPixels(this, 0.015), scaledPixels(this, 0.012),
                                     scaledPixels(this, 0.015), scaledPixels(this, 0.006));
    bottomColumn->setSpacing(scaledPixels(this, 0.01));
    _banner = new MyButton(QString(), KitColors::green, _bottom);
    _banner->setLeadingIcon(QStringLiteral("assets/update.webp"));
    _banner->setVisible(false);
    bottomColumn->addWidget(_banner);
    _tabBar = new MyTabBar(_bottom);
    // Index 0 is the VPN tab and 1 the About tab; tabButton(), currentTab() and animateTo() rely
    // on the same numbers.
    _vpnButton = new MyTabBarButton(0, _tabBar);
    _aboutButton = new MyTabBarButton(1, _tabBar);
    _tabBar->addTab(_vpnButton);
    _tabBar->addTab(_aboutButton);
    bottomColumn->addWidget(_tabBar);
    _version = new QLabel(QStringLiteral("v") + QString::fromLatin1(AppInfo::version), _bottom);
    _version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _version->setFont(AppFonts::robotoMono(sizeFactor(this) * 0.028));
    textColour(_version, versionGrey);
    bottomColumn->addWidget(_version);
    column->addWidget(_bottom);

    connect(_settingsButton, &QAbstractButton::clicked, this, &MainPage::openSettings);
    connect(_addButton, &QAbstractButton::clicked, this, [this] {
        // Looked up at the press, not while the page is being built, when it need not be inside a
        // navigator yet. Without one the press does nothing.
        if (Navigator* navigator = Navigator::of(this)) {
            KeyPageNew::open(*navigator, _appState, _keys, _connection, _settings);
        }
    });
    connect(_banner, &QAbstractButton::clicked, this, &MainPage::onUpdateBanner);
    for (MyTabBarButton* button : {_vpnButton, _aboutButton}) {
        // The press does not switch the tab itself: it only reports the index to the app state, so
        // the buttons' selection changes in _redraw() and not here.
        connect(button, &MyTabBarButton::tapped, this,
                [this](int index) { _appState.changeTab(index); });
    }

    // The tab controller lives with the app state once the page has made it.
    if (!_appState.tabController()) {
        _appState.setTabController(this);
    }

    connect(&_appState, &AppState::changed, this, &MainPage::_redraw);
    connect(&_versions, &AppVersionProvider::changed, this, &MainPage::_redraw);
    // Last, because it touches the buttons and the banner made above, and they have no texts until
    // it has run.
    _redraw();
}

MainPage::~MainPage() {
    // The app state must outlive the page, as it is used here. Its pointer is cleared only if it
    // is this page, so another registered controller stays and no pointer to a destroyed page
    // remains.
    if (_appState.tabController() == this) {
        _appState.setTabController(nullptr);
    }
}

MyTabBarButton* MainPage::tabButton(int index) const {
    return index == 0 ? _vpnButton : _aboutButton;
}

int MainPage::currentTab() const {
    // Read from the stack itself, so there is no second record of the current tab that could fall
    // out of step.
    return _tabs->currentWidget() == _vpnTab ? 0 : 1;
}

void MainPage::animateTo(int index) {
    if (index == 1) {
        // Made once and then kept in the stack, so later visits find the tab as it was left.
        if (!_aboutTab) {
            _aboutTab = new AboutTab(_appState, _settings, _tabs);
            _tabs->addWidget(_aboutTab);
        }
        _tabs->setCurrentWidget(_aboutTab);
    } else {
        _tabs->setCurrentWidget(_vpnTab);
    }
    // After the switch, because _redraw() takes the selected button from the stack's current
    // widget.
    _redraw();
}

// Sets everything from scratch and can run any number of times. The texts are read again on each
// run, which is how a change of language reaches the buttons and the banner.
void MainPage::_redraw() {
    const LocaleCustom& locale = _appState.localeCustom();
    _settingsButton->setAccessibleName(locale.text(TextKey::settings));
    _addButton->setAccessibleName(locale.text(TextKey::addKey));
    _vpnButton->setContent(QStringLiteral("assets/win.webp"), locale.text(TextKey::tabVPN));
    _aboutButton->setContent(logoPicture, locale.text(TextKey::tabAbout));
    const int tab = currentTab();
    _vpnButton->setSelected(tab == 0);
    _aboutButton->setSelected(tab == 1);
    _banner->setLabel(locale.text(TextKey::updateVPNClient));
    // The banner follows the version record in both directions: it appears with an optional update
    // and goes away when there is none.
    _banner->setVisible(_versions.hasOptionalUpdate());
}

void MainPage::openSettings() {
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->push(new SettingsScreen(_appState, _connection, _versions, _settings));
    }
}

void MainPage::_openUpdateDialog(const QString& url) {
    NewVersionDialog::show(this, _appState, _settings, url);
}

void MainPage::onUpdateBanner() {
    // The record may have gone since the banner was drawn; then the press does nothing.
    const std::optional<AppVersion>& next = _versions.newVersion();
    // The order matters: the addresses may be read only once the record is known to exist.
    if (!next || next->downloadUrls.isEmpty()) {
        return;
    }
    // A copy, because `next` refers to the provider's record, which may change while a dialog is
    // open. Only the first address is used.
    const QString url = next->downloadUrls.first();
    // Beta is tested first, so a record marked both beta and stable still asks before the update
    // dialog opens. One marked neither does nothing.
    if (next->isBeta) {
        const LocaleCustom& locale = _appState.localeCustom();
        // The button's action may run after the page is gone; the guarded pointer is then null and
        // the action does nothing.
        QPointer<MainPage> self(this);
        QList<DialogButton> buttons{{capitalize(locale.text(TextKey::update)),
                                     [self, url] {
                                         if (self) {
                                             self->_openUpdateDialog(url);
                                         }
                                     }},
                                    {locale.text(TextKey::close), [] {}}};
        InformDialog::show(this, locale.text(TextKey::betaVersionNotificationWindows), buttons);
    } else if (next->isStable) {
        _openUpdateDialog(url);
    }
}

void MainPage::showError(const QString& text) {
    showErrorDialog(this, _appState, text);
}

void MainPage::handleFirewallRules() {
    // Made for this call alone, so nothing is carried over from one call to the next.
    FirewallRules rules(_dll, *this);
    rules.handleFirewallRules();
}

// Whoever listens to firstFrameDone() runs after both calls above the signal have returned.
void MainPage::_afterFirstFrame() {
    showBatteryOptimizationDialog();
    handleFirewallRules();
    Q_EMIT firstFrameDone();
}

QList<QWidget*> MainPage::_tabStops() const {
    // Qt's focus chain is the order the widgets were made in, and the cards and the About tab
    // are made after the tab bar; so the chain gives the order only inside each region.
    QWidget* const regions[] = {_header, _tabs->currentWidget(), _bottom};
    QList<QWidget*> byRegion[std::size(regions)];
    // The chain is a ring through the whole window, so the walk ends when it is back at the page;
    // widgets outside the three regions are passed over below.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        // Visibility is judged relative to the page, so the order can be worked out even before
        // the page is on screen. A widget with a focus proxy is skipped because focusing it would
        // focus another widget.
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(this) ||
            w->focusProxy()) {
            continue;
        }
        for (std::size_t i = 0; i < std::size(regions); ++i) {
            if (regions[i] && regions[i]->isAncestorOf(w)) {
                byRegion[i].append(w);
                // The regions do not overlap, so the first match is the only one.
                break;
            }
        }
    }
    return byRegion[0] + byRegion[1] + byRegion[2];
}

bool MainPage::focusNextPrevChild(bool next) {
    const QList<QWidget*> stops = _tabStops();
    // False tells Qt that no widget here could take the focus.
    if (stops.isEmpty()) {
        return false;
    }
    // -1 when the focus is on none of the stops, or nowhere at all.
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    const qsizetype count = stops.size();
    // With 5 stops, forward from 4 gives 5 % 5 = 0 and back from 0 gives 4 % 5 = 4. Stepping back
    // adds count - 1 because % of a negative number is negative in C++. From outside the stops,
    // forward starts at the first and back at the last.
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    QWidget* target = stops[to];
    // The reason lets a widget tell tabbing from a click; a text field, for one, selects its text
    // when tabbed into.
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
