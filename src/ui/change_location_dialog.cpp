#include "ui/change_location_dialog.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "models/app_state.h"
#include "models/connection_location_source.h"
#include "models/location_picker_model.h"
#include "ui/kit/after_first_frame.h"
#include "ui/kit/dialog_frame.h"
#include "ui/kit/kit_accessible.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/my_button_c.h"
#include "ui/kit/size_factor.h"
#include "ui/location_list.h"
#include "ui/location_search_box.h"
#include "ui/my_sort_button.h"
#include "ui/navigator.h"

namespace {

// All are shares of the size factor. At a factor of 700 the picker asks for 448 by 735 pixels.
constexpr double widthFraction = 0.64;
constexpr double heightFraction = 1.05;
constexpr double titleBarFraction = 0.055;
constexpr double titleFontFraction = 0.03;
constexpr double closeSideFraction = 0.042;
constexpr double paddingFraction = 0.015;
constexpr double lineWidthFraction = 0.003;
}  // namespace

ChangeLocationDialog::ChangeLocationDialog(AppState& appState, ConnectionProvider& connection,
                                           QWidget* parent)
    : ChangeLocationDialog(appState, std::make_unique<ConnectionLocationSource>(connection),
                           parent) {}

ChangeLocationDialog::ChangeLocationDialog(AppState& appState,
                                           std::unique_ptr<LocationSource> source, QWidget* parent)
    : BevelPanel(parent),
      _appState(appState),
      _ownedSource(std::move(source)),
      _source(_ownedSource.get()) {
    _build();
}

ChangeLocationDialog::ChangeLocationDialog(AppState& appState, LocationSource& source,
                                           QWidget* parent)
    : BevelPanel(parent), _appState(appState), _source(&source) {
    _build();
}

ChangeLocationDialog::~ChangeLocationDialog() {
    // The list reads the model and the model listens to the source: they go in that order,
    // before the source this dialog may own.
    delete _list;
    _list = nullptr;
    delete _model;
    _model = nullptr;
}

void ChangeLocationDialog::_build() {
    // Screen readers announce the picker as a dialog named by its title.
    KitAccessible::announceAs(this, QAccessible::Dialog);
    setAccessibleName(titleText);
    setAttribute(Qt::WA_OpaquePaintEvent);
    _model = new LocationPickerModel(*_source, _appState.localeCustom());

    const int line = std::max(1, scaledPixels(this, lineWidthFraction));
    const int padding = scaledPixels(this, paddingFraction);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2 * line, 2 * line, 2 * line, padding);
    column->setSpacing(padding);

    _titleBar = new DialogFrame({.heightFraction = titleBarFraction,
                                 .titleFontFraction = titleFontFraction,
                                 .closeFraction = closeSideFraction,
                                 .closePadded = true,
                                 .sideMargin = padding / 2,
                                 .spacing = padding / 2,
                                 .picture = globePicture,
                                 .pictureFraction = titleBarFraction * 0.7},
                                this);
    _titleBar->setTitle(titleText);
    _close = _titleBar->closeButton();
    column->addWidget(_titleBar);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(padding, 0, padding, 0);
    searchRow->setSpacing(padding);
    _search = new LocationSearchBox(this);
    _sort = new MyButtonB(sortPicture, QString(), this);
    _sort->setSide(0.062);
    searchRow->addWidget(_search, 1);
    searchRow->addWidget(_sort);
    column->addLayout(searchRow);

    _sortOptions = new QWidget(this);
    auto* sortColumn = new QVBoxLayout(_sortOptions);
    sortColumn->setContentsMargins(padding, 0, padding, 0);
    sortColumn->setSpacing(padding / 2);
    _byAlphabet = new MySortButton(QString(), _sortOptions);
    _byPing = new MySortButton(QString(), _sortOptions);
    sortColumn->addWidget(_byAlphabet);
    sortColumn->addWidget(_byPing);
    _sortOptions->hide();
    column->addWidget(_sortOptions);

    _list = new LocationList(*_model, this);
    column->addWidget(_list, 1);

    connect(_close, &QAbstractButton::clicked, this, &ChangeLocationDialog::_closeDialog);
    connect(_sort, &QAbstractButton::clicked, _model, &LocationPickerModel::toggleSortOptions);
    // Redrawn at once: without a connection the new order is taken without a notification.
    connect(_byAlphabet, &QAbstractButton::clicked, this, [this] {
        _model->chooseSortType(VlessSortType::byAlphabet);
        _redraw();
    });
    connect(_byPing, &QAbstractButton::clicked, this, [this] {
        _model->chooseSortType(VlessSortType::byPing);
        _redraw();
    });
    connect(_search, &LocationSearchBox::textChanged, _model, &LocationPickerModel::setSearchText);
    connect(_model, &LocationPickerModel::searchResultsChanged, _list, &LocationList::jumpToTop);
    connect(_model, &LocationPickerModel::changed, this, &ChangeLocationDialog::_redraw);
    connect(&_appState, &AppState::changed, this, &ChangeLocationDialog::_redraw);
    connect(_list, &LocationList::rowActivated, this, &ChangeLocationDialog::_onRowActivated);
    _redraw();
    afterFirstFrame(this, this, [this] {
        _list->jumpToActive();
        update();
        Q_EMIT firstFrameShown();
    });
}

QCoro::Task<void> ChangeLocationDialog::show(QWidget* from, AppState& appState,
                                             ConnectionProvider& connection) {
    Navigator* navigator = Navigator::of(from);
    // Without a navigator nothing is created and the task completes at once.
    if (!navigator) {
        co_return;
    }
    auto* dialog = new ChangeLocationDialog(appState, connection);
    const DialogOptions options = dialogOptions();
    co_await navigator->showDialog(dialog, options);
}

void ChangeLocationDialog::_redraw() {
    const LocaleCustom& locale = _appState.localeCustom();
    _close->setAccessibleName(locale.text(TextKey::close));
    _close->setToolTip(_close->accessibleName());
    _sort->setAccessibleName(locale.text(TextKey::sort));
    _sort->setToolTip(_sort->accessibleName());
    _byAlphabet->setLabel(locale.text(TextKey::alphabetically));
    _byPing->setLabel(locale.text(TextKey::byPing));
    _byAlphabet->setActive(_model->sortType() == VlessSortType::byAlphabet);
    _byPing->setActive(_model->sortType() == VlessSortType::byPing);
    _sortOptions->setVisible(_model->showSortOptions());
    _list->refresh();
}

void ChangeLocationDialog::_onRowActivated(int index) {
    // The model belongs to this dialog, so the choice must reach it before the dialog closes.
    _model->activate(index);
    _closeDialog();
}

void ChangeLocationDialog::_closeDialog() {
    Navigator* navigator = Navigator::of(this);
    if (navigator && navigator->canPop()) {
        navigator->closeDialog(this);
    }
}

QSize ChangeLocationDialog::sizeHint() const {
    const double sf = sizeFactor(this);
    return {static_cast<int>(sf * widthFraction), static_cast<int>(sf * heightFraction)};
}
