#include "ui/key_card_list.h"

#include <QEvent>
#include <QFocusEvent>
#include <QMultiHash>
#include <QScrollBar>
#include <algorithm>

#include "core/deployment_settings.h"
#include "keys/vpn_key_import.h"
#include "keys/vpn_keys_provider.h"
#include "models/key_card_model.h"
#include "ui/kit/fill_background.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/size_factor.h"
#include "ui/without_keys_panel.h"

namespace {

// What Qt's own scroll area scrolls by for an arrow or a wheel's line, and the room it leaves
// around a control that it brings into view: the column kept Qt's behaviour when it stopped
// being one.
constexpr int lineStep = 20;
constexpr int viewMargin = 50;

bool takesTab(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// The controls of `holder` that Tab stops at, in the order they were made (which is the order
// they are shown in).
QList<QWidget*> tabStopsOf(const QWidget* holder) {
    QList<QWidget*> stops;
    for (QWidget* w : holder->findChildren<QWidget*>()) {
        if (takesTab(w)) {
            stops.append(w);
        }
    }
    return stops;
}

int panelHeight(const QWidget* panel, int width) {
    return panel->hasHeightForWidth() ? panel->heightForWidth(width) : panel->sizeHint().height();
}

}  // namespace

KeyCardList::KeyCardList(AppState& appState, ConnectionProvider& connection, VpnKeysProvider& keys,
                         const DeploymentSettings& settings, QWidget* parent)
    : QAbstractScrollArea(parent),
      _appState(appState),
      _connection(connection),
      _keys(keys),
      _settings(settings),
      _tabAnchor(new QWidget(viewport())) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    verticalScrollBar()->setSingleStep(lineStep);
    // A scroll area's viewport fills with the base colour, and its children would take that
    // role for their own backgrounds: the cards' bars are filled with the window colour.
    viewport()->setBackgroundRole(QPalette::Window);
    fillBackground(viewport(), KitColors::blue);
    // The panel's height follows its texts: its layout asks the viewport again when they change.
    viewport()->installEventFilter(this);
    _tabAnchor->setFocusPolicy(Qt::TabFocus);
    _tabAnchor->hide();

    connect(&_keys, &VpnKeysProvider::changed, this, &KeyCardList::_keysChanged);
    _keysChanged();
}

int KeyCardList::gap() const {
    return scaledPixels(this, gapFraction);
}

KeyCardNew* KeyCardList::cardAt(int index) const {
    return _cards.rowAt(index);
}

QList<KeyCardNew*> KeyCardList::shownCards() const {
    return _cards.shown();
}

void KeyCardList::_keysChanged() {
    QList<VpnKeyPtr> lines;
    lines.reserve(_keys.vpnKeys().size());
    for (const VpnKeyPtr& key : _keys.vpnKeys()) {
        if (key) {
            lines.append(key);
        }
    }
    // A model follows its key: the same record first, then a replaced record of the same key.
    QHash<const VpnKeyNew*, KeyCardModel*> kept;
    if (!_models.isEmpty()) {
        QHash<const VpnKeyNew*, KeyCardModel*> left = std::move(_models);
        QList<VpnKeyPtr> unmatched;
        for (const VpnKeyPtr& key : std::as_const(lines)) {
            if (KeyCardModel* model = left.take(key.get())) {
                kept.insert(key.get(), model);
            } else {
                unmatched.append(key);
            }
        }
        QMultiHash<QString, KeyCardModel*> byId;
        for (KeyCardModel* model : std::as_const(left)) {
            byId.insert(model->vpnKey()->id, model);
        }
        for (const VpnKeyPtr& key : std::as_const(unmatched)) {
            if (byId.isEmpty()) {
                break;
            }
            const auto found = byId.find(key->id);
            if (found != byId.end()) {
                KeyCardModel* model = found.value();
                byId.erase(found);
                model->setVpnKey(key);
                kept.insert(key.get(), model);
            }
        }
        // Later: this may run inside a notification that the model's own refresh caused. The
        // cards let go of them below, when they are laid out.
        for (KeyCardModel* gone : std::as_const(byId)) {
            gone->deleteLater();
        }
    }
    _lines = std::move(lines);
    _models = std::move(kept);

    // Not before the stored list is read: a user with keys would see it flash.
    if (_lines.isEmpty() && !_panel && _keys.isLoaded()) {
        _panel = new WithoutKeysPanel(_appState, _connection, _keys, _settings, viewport());
        _watchFocus(_panel);
        _panel->show();
    } else if (!_lines.isEmpty() && _panel) {
        _panel->hide();
        _panel->deleteLater();
        _panel = nullptr;
    }
    _measure();
    _updateRange();
    _layOut();
}

void KeyCardList::_measure() {
    if (_cardHeight > 0 || _lines.isEmpty()) {
        return;
    }
    // Every card has the height of the first, whatever its key: its lines are fixed or one
    // line of text each.
    _cards.layOut(
        0, 0, [this] { return _makeCard(); },
        [this](KeyCardNew* card, int line) { card->setModel(_modelFor(_lines[line])); });
    _cardHeight = std::max(1, _cards.rowAt(0)->sizeHint().height());
}

KeyCardNew* KeyCardList::_makeCard() {
    auto* card = new KeyCardNew(_appState, _connection, _keys, _settings, viewport());
    _watchFocus(card);
    return card;
}

KeyCardModel* KeyCardList::_modelFor(const VpnKeyPtr& key) {
    KeyCardModel*& model = _models[key.get()];
    if (!model) {
        model = new KeyCardModel(key, _connection, _keys, _keys.import(), this);
    }
    return model;
}

void KeyCardList::_updateRange() {
    // Until the list is shown its viewport has Qt's default size, and a range taken from that
    // would bring the bar into the first frame: Qt hides a bar only on the loop's next turn,
    // after the frame it leaves a gap in. The list takes its range when it is shown.
    if (!isVisible()) {
        return;
    }
    const int g = gap();
    int content = 0;
    if (!_lines.isEmpty()) {
        content = g + static_cast<int>(_lines.size()) * (_cardHeight + g);
    } else if (_panel) {
        content = 2 * g + panelHeight(_panel, viewport()->width() - 2 * g);
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, content - viewport()->height()));
}

void KeyCardList::_layOut() {
    const int g = gap();
    const int top = verticalScrollBar()->value();
    const int width = viewport()->width() - 2 * g;
    const int height = viewport()->height();
    const int count = static_cast<int>(_lines.size());
    QList<int> lines;
    if (count > 0) {
        const int pitch = _cardHeight + g;
        // One more at each edge, for Tab and Shift+Tab to find the next card to bring in, and
        // the first and the last, where they enter the column from the page.
        const int first = std::clamp((top - g) / pitch - 1, 0, count - 1);
        const int last = std::clamp((top + height - g) / pitch + 1, 0, count - 1);
        if (first > 0) {
            lines.append(0);
        }
        for (int line = first; line <= last; ++line) {
            lines.append(line);
        }
        if (last < count - 1) {
            lines.append(count - 1);
        }
    }
    _cards.layOut(
        lines, [this] { return _makeCard(); },
        [&](KeyCardNew* card, int line) {
            card->setModel(_modelFor(_lines[line]));
            card->setGeometry(g, g + line * (_cardHeight + g) - top, width, _cardHeight);
        });
    for (KeyCardNew* card : _cards.all()) {
        if (card->index() < 0) {
            card->setModel(nullptr);
        }
    }
    if (_panel) {
        const int panel = panelHeight(_panel, width);
        const int bottom = std::max(2 * g + panel, height);
        _panel->setGeometry(g, bottom - g - panel - top, width, panel);
    }
    _chainTabOrder();
}

void KeyCardList::_watchFocus(QWidget* holder) {
    for (QWidget* stop : tabStopsOf(holder)) {
        stop->installEventFilter(this);
    }
}

void KeyCardList::_chainTabOrder() {
    QList<QWidget*> stops;
    for (KeyCardNew* card : _cards.shown()) {
        stops.append(tabStopsOf(card));
    }
    if (_panel) {
        stops.append(tabStopsOf(_panel));
    }
    if (stops == _chained) {
        return;
    }
    QWidget* previous = _tabAnchor;
    for (QWidget* stop : std::as_const(stops)) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
    _chained = stops;
}

void KeyCardList::_bringIntoView(QWidget* control) {
    QScrollBar* bar = verticalScrollBar();
    const int top = bar->value();
    const int height = viewport()->height();
    QRect area(control->mapTo(viewport(), QPoint(0, 0)) + QPoint(0, top), control->size());
    const QRect shown(0, top, viewport()->width(), height);
    if (shown.contains(area)) {
        return;
    }
    area.adjust(0, -viewMargin, 0, viewMargin);
    if (area.height() > height) {
        bar->setValue(area.center().y() - height / 2);
    } else if (area.bottom() > shown.bottom()) {
        bar->setValue(area.bottom() - height + 1);
    } else if (area.top() < shown.top()) {
        bar->setValue(area.top());
    }
}

bool KeyCardList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport()) {
        if (event->type() == QEvent::LayoutRequest) {
            _updateRange();
            _layOut();
        }
    } else if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            _bringIntoView(static_cast<QWidget*>(watched));
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void KeyCardList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    _updateRange();
    _layOut();
}

void KeyCardList::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    _updateRange();
    _layOut();
}

void KeyCardList::scrollContentsBy(int, int) {
    _layOut();
}
