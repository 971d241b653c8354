#include "ui/change_sni_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "keys/vpn_keys_provider.h"
#include "models/app_state.h"
#include "ui/kit/after_first_frame.h"
#include "ui/kit/dialog_frame.h"
#include "ui/kit/fill_background.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_c.h"
#include "ui/kit/size_factor.h"
#include "ui/kit/spinner.h"
#include "ui/navigator.h"
#include "ui/sni_row.h"

namespace {

// Shares of the size factor: at 700 the dialog asks for about 448 by 630 pixels.
constexpr double widthFraction = 0.64;
constexpr double heightFraction = 0.9;
constexpr double titleBarFraction = 0.06;
constexpr double titleFontFraction = 0.028;
constexpr double closeFraction = 0.045;
constexpr double paddingFraction = 0.02;
constexpr double fadeFraction = 0.05;

// Paints the fade into the panel colour along the list's bottom edge.
class FadePainter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning true for a paint stops the widget's own painting, so the gradient is all it
        // draws. `watched` is cast unchecked: install this filter on widgets only.
        if (event->type() == QEvent::Paint) {
            auto* w = static_cast<QWidget*>(watched);
            QPainter painter(w);
            QLinearGradient gradient(0, 0, 0, w->height());
            // The same grey with zero alpha, so that the fade changes only in opacity and not in
            // hue.
            QColor clear = KitColors::grey;
            clear.setAlpha(0);
            gradient.setColorAt(0, clear);
            gradient.setColorAt(1, KitColors::grey);
            painter.fillRect(w->rect(), gradient);
            return true;
        }
        return false;
    }
};

}  // namespace

ChangeSniDialog::ChangeSniDialog(VpnKeyPtr vpnKey, AppState& appState, VpnKeysProvider& keys,
                                 QWidget* parent)
    : BevelPanel(parent), _vpnKey(std::move(vpnKey)), _appState(appState), _keys(keys) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(titleText);
    const int padding = scaledPixels(this, paddingFraction);
    const int line = std::max(1, scaledPixels(this, 0.003));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2 * line, 2 * line, 2 * line, padding);
    column->setSpacing(padding);

    auto* titleBar = new DialogFrame({.heightFraction = titleBarFraction,
                                      .titleFontFraction = titleFontFraction,
                                      .closeFraction = closeFraction,
                                      .sideMargin = padding / 2,
                                      .picture = titlePicture,
                                      .pictureFraction = closeFraction * 0.8},
                                     this);
    titleBar->setTitle(titleText);
    _close = titleBar->closeButton();
    column->addWidget(titleBar);

    _body = new QStackedWidget(this);
    _progress = new Spinner(progressColour);
    _progress->setSideFraction(0.08);
    auto* progressPage = new QWidget;
    auto* progressColumn = new QVBoxLayout(progressPage);
    progressColumn->addWidget(_progress, 0, Qt::AlignCenter);
    _body->addWidget(progressPage);

    _content = new QWidget;
    auto* contentColumn = new QVBoxLayout(_content);
    contentColumn->setContentsMargins(padding, 0, padding, 0);
    contentColumn->setSpacing(padding);
    _update = new MyButton(QString(), KitColors::grey, _content);
    _update->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    contentColumn->addWidget(_update);
    _list = new QScrollArea(_content);
    // Rows stand at fixed places in a holder as tall as all of them: no layout pass over
    // thousands of rows, and the holder follows the viewport's width (see eventFilter).
    _list->setWidgetResizable(false);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The thumb stays visible so the user sees how long the list is.
    _list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _rowsHolder = new QWidget;
    fillBackground(_rowsHolder, KitColors::grey);
    _list->setWidget(_rowsHolder);
    contentColumn->addWidget(_list, 1);
    _fade = new QWidget(_list->viewport());
    _fade->setAttribute(Qt::WA_TransparentForMouseEvents);
    _fade->installEventFilter(new FadePainter(_fade));
    _list->viewport()->installEventFilter(this);
    _body->addWidget(_content);
    column->addWidget(_body, 1);

    connect(_close, &QAbstractButton::clicked, this, &ChangeSniDialog::_closeDialog);
    connect(_update, &QAbstractButton::clicked, this, [this] { updateSnis(); });
    connect(_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (_pendingScroll) {
            _scrollTo(*_pendingScroll);
        }
    });
    connect(&_appState, &AppState::changed, this, &ChangeSniDialog::_redraw);
    _redraw();
    // Ahead of the first paint: that frame already shows the active row in view, or the
    // refresh of an empty list.
    afterFirstShow(this, this, [this] { _afterFirstFrame(); });
}

QSize ChangeSniDialog::sizeHint() const {
    return {scaledPixels(this, widthFraction), scaledPixels(this, heightFraction)};
}

void ChangeSniDialog::_redraw() {
    _update->setLabel(_appState.localeCustom().text(TextKey::updateMasks));
    _close->setAccessibleName(_appState.localeCustom().text(TextKey::close));
    _body->setCurrentWidget(_isLoading ? _body->widget(0) : _content);
    if (!_isLoading && _shownSnis != _appState.allowedSnis()) {
        _rebuildRows();
    }
}

void ChangeSniDialog::_rebuildRows() {
    for (SniRow* row : std::as_const(_rows)) {
        delete row;
    }
    _rows.clear();
    _shownSnis = _appState.allowedSnis();
    // Slices still queued for the old rows carry the old number and will do nothing.
    ++_rowsGeneration;
    // The rows up to a little past the active one come at once, so the first frame can bring it
    // into view; a long rest follows in slices, one per turn of the event loop, so that a list of
    // thousands never holds the window still.
    const qsizetype active = _shownSnis->indexOf(_vpnKey->overrideSni);
    // An active row at index 100 asks for 100 + firstSlice rows. A mask that is not on the list
    // has index -1, which would give one row too few, so the maximum restores firstSlice.
    _addRows(std::max<qsizetype>(firstSlice, active + firstSlice));
}

void ChangeSniDialog::_addRows(qsizetype count) {
    const qsizetype end = std::min(_shownSnis->size(), _rows.size() + count);
    const int rowHeight = scaledPixels(this, SniRow::heightFraction);
    const int width = _rowsHolder->width();
    for (qsizetype i = _rows.size(); i < end; ++i) {
        const QString name = _shownSnis->at(i);
        auto* row = new SniRow(_vpnKey, name, _rowsHolder);
        connect(row, &QAbstractButton::clicked, this, [this, name] { _choose(name); });
        row->setGeometry(0, static_cast<int>(i) * rowHeight, width, rowHeight);
        row->show();
        _rows.append(row);
    }
    _rowsHolder->resize(width, static_cast<int>(_shownSnis->size()) * rowHeight);
    if (_rows.size() < _shownSnis->size()) {
        QMetaObject::invokeMethod(
            this,
            [this, generation = _rowsGeneration] {
                if (generation == _rowsGeneration) {
                    _addRows(laterSlice);
                }
            },
            Qt::QueuedConnection);
    }
}

bool ChangeSniDialog::allRowsBuilt() const {
    return _shownSnis && _rows.size() == _shownSnis->size();
}

void ChangeSniDialog::_afterFirstFrame() {
    _firstFrameWorkDone = true;
    if (_appState.allowedSnis().isEmpty()) {
        updateSnis();
        return;
    }
    // Counted from 1, so that 0 can mean not found.
    const qsizetype position = _appState.allowedSnis().indexOf(_vpnKey->overrideSni) + 1;
    if (position == 0) {
        return;  // a mask that is not on the list: nothing active, the list stays at its top
    }
    if (position <= _rows.size()) {
        _rows[position - 1]->setFocus(Qt::OtherFocusReason);
    }
    // Position 10, if past the limit, scrolls by 7 row heights, which leaves the rows at positions
    // 8 and 9 above it.
    if (position > positionsShownFromTop) {
        // Two rows stay visible above the active one.
        _scrollTo(static_cast<int>(position - 3) * scaledPixels(this, SniRow::heightFraction));
    }
}

// With a maximum of 0 and a target of 210, the bar stays at 0 and 210 is kept. Once the range
// reaches 210 or more, rangeChanged calls this again, the pending value is cleared and the bar
// moves there.
void ChangeSniDialog::_scrollTo(int value) {
    QScrollBar* bar = _list->verticalScrollBar();
    // The list may not be laid out yet; the range change brings this back.
    _pendingScroll = bar->maximum() < value ? std::optional<int>(value) : std::nullopt;
    bar->setValue(value);
}

QCoro::Task<void> ChangeSniDialog::updateSnis() {
    // The dialog can be destroyed during the wait, so no member may be touched after it until this
    // pointer has been checked.
    QPointer<ChangeSniDialog> self(this);
    // The flag also holds back a rebuild when the app state notifies during the fetch, and the
    // spinner page takes the place of the update button.
    _isLoading = true;
    _redraw();
    co_await _appState.getAllowedSnis();
    if (!self) {
        co_return;  // closed meanwhile
    }
    _isLoading = false;
    _redraw();
}

void ChangeSniDialog::_choose(const QString& maskName) {
    _keys.changeSni(_vpnKey, maskName);
    _closeDialog();
}

void ChangeSniDialog::_closeDialog() {
    if (Navigator* navigator = Navigator::of(this); navigator && navigator->canPop()) {
        navigator->closeDialog(this);
    }
}

void ChangeSniDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeFade();
}

bool ChangeSniDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _list->viewport() && event->type() == QEvent::Resize) {
        _placeFade();
        const int width = _list->viewport()->width();
        // The scroll area does not resize the holder, so the width is passed on by hand; a change
        // of height alone skips the walk over the rows.
        if (width != _rowsHolder->width()) {
            _rowsHolder->resize(width, _rowsHolder->height());
            for (SniRow* row : std::as_const(_rows)) {
                row->resize(width, row->height());
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChangeSniDialog::_placeFade() {
    QWidget* viewport = _list->viewport();
    const int height = scaledPixels(this, fadeFraction);
    _fade->setGeometry(0, viewport->height() - height, viewport->width(), height);
    _fade->raise();
}
