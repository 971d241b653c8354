#include "ui/vpn_tab.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "keys/vpn_keys_provider.h"
#include "ui/key_card_new.h"
#include "ui/kit/fill_background.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/size_factor.h"
#include "ui/without_keys_panel.h"

namespace {
constexpr double gapFraction = 0.02;

// The tab fills whatever height the page leaves between its header and its bottom bar, so its
// scroll area asks only for its least size. Qt's own hint caps the content's hint by the
// height of the default font, whose font engine nothing on the page is drawn with: loading it
// cost the start about half a millisecond of CPU before the first frame.
class TabScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override { return minimumSizeHint(); }
};
}  // namespace

VpnTab::VpnTab(AppState& appState, ConnectionProvider& connection, VpnKeysProvider& keys,
               const DeploymentSettings& settings, QWidget* parent)
    : QWidget(parent),
      _appState(appState),
      _connection(connection),
      _keys(keys),
      _settings(settings) {
    setObjectName(QStringLiteral("vpnTabBody"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new TabScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _content = new QWidget;
    fillBackground(_content, KitColors::blue);
    _column = new QVBoxLayout(_content);
    const int gap = scaledPixels(this, gapFraction);
    _column->setContentsMargins(gap, gap, gap, gap);
    _column->setSpacing(gap);
    // Cards stand at the top, the panel at the bottom: the stretch sits between them.
    _column->addStretch(1);
    _scroll->setWidget(_content);
    outer->addWidget(_scroll);

    connect(&_keys, &VpnKeysProvider::changed, this, &VpnTab::_redraw);
    _redraw();
}

void VpnTab::_redraw() {
    const QList<VpnKeyPtr>& keys = _keys.vpnKeys();
    QList<KeyCardNew*> unused = _cards;
    QList<KeyCardNew*> ordered;
    ordered.reserve(keys.size());
    for (const VpnKeyPtr& key : keys) {
        if (!key) {
            continue;
        }
        // The same record first, then a replaced record of the same key.
        auto found = std::find_if(unused.begin(), unused.end(),
                                  [&](KeyCardNew* card) { return card->vpnKey() == key; });
        if (found == unused.end()) {
            found = std::find_if(unused.begin(), unused.end(),
                                 [&](KeyCardNew* card) { return card->vpnKey()->id == key->id; });
        }
        KeyCardNew* card = nullptr;
        if (found != unused.end()) {
            card = *found;
            unused.erase(found);
            card->setVpnKey(key);
        } else {
            card = new KeyCardNew(key, _appState, _connection, _keys, _settings, _content);
        }
        ordered.append(card);
    }
    for (KeyCardNew* gone : std::as_const(unused)) {
        // Later: this may run inside a notification that one of the card's own actions caused.
        _column->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    if (ordered != _cards) {
        for (KeyCardNew* card : std::as_const(ordered)) {
            _column->removeWidget(card);
        }
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            _column->insertWidget(static_cast<int>(i), ordered[i]);
            ordered[i]->show();
        }
        _cards = ordered;
    }

    // Not before the stored list is read: a user with keys would see it flash.
    if (_cards.isEmpty() && !_panel && _keys.isLoaded()) {
        _panel = new WithoutKeysPanel(_appState, _connection, _keys, _settings, _content);
        _column->addWidget(_panel);
        _panel->show();
    } else if (!_cards.isEmpty() && _panel) {
        _panel->hide();
        _panel->deleteLater();
        _panel = nullptr;
    }
}
