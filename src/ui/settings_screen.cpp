/*
 * Lays out the settings page once, then keeps it current by rewriting the existing widgets. The
 * constructor makes one framed section for each section of the model, and _makeSection() records
 * its title and rows in _titles and _options, whose positions match the model's. A tap on a row
 * runs the model's closure; when a model then signals a change, _redraw() asks for all sections
 * again and copies texts, selections and actions into the rows. The return button instead leads to
 * the update dialog.
 */
#include "ui/settings_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "backend/app_version_provider.h"
#include "connection/connection_provider.h"
#include "models/app_state.h"
#include "ui/kit/app_fonts.h"
#include "ui/kit/bevel_panel.h"
#include "ui/kit/fill_background.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/page_header.h"
#include "ui/kit/size_factor.h"
#include "ui/my_setting.h"
#include "ui/navigator.h"
#include "ui/new_version_dialog.h"

namespace {

// A framed section: the raised bevel around a white body.
}  // namespace

SettingsScreen::SettingsScreen(AppState& appState, ConnectionProvider& connection,
                               AppVersionProvider& versions, const DeploymentSettings& settings,
                               QWidget* parent)
    : QWidget(parent),
      _appState(appState),
      _settings(settings),
      _model(appState, connection, versions) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _header = new PageHeader(this);
    _close = _header->closeButton();
    column->addWidget(_header);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, and when it is shorter than the viewport it is
    // stretched to fill it; the stretch added after the sections takes that surplus, so they stay
    // at the top at their own height.
    _scroll->setWidgetResizable(true);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    fillBackground(content, KitColors::blue);
    auto* sections = new QVBoxLayout(content);
    const int margin = scaledPixels(this, 0.03);
    sections->setContentsMargins(margin, margin, margin, margin);
    sections->setSpacing(margin);
    // Only the number of sections is used here. _makeSection() reads the model again and appends
    // to _titles and _options, so the calls must run in index order for both lists to line up with
    // the model.
    const QList<SettingsOptions::Section> model = _model.sections();
    for (int i = 0; i < model.size(); ++i) {
        sections->addWidget(_makeSection(i, content));
    }
    sections->addStretch(1);
    _scroll->setWidget(content);
    column->addWidget(_scroll, 1);

    // The navigator is looked up at the click, so the page can be built before it is placed under
    // one. Without one the click does nothing.
    connect(_close, &QAbstractButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this)) {
            navigator->pop();
        }
    });
    // Whichever model signals, the whole page is refreshed, so _redraw() need not know what
    // changed. The connections end with this widget.
    connect(&appState, &AppState::changed, this, &SettingsScreen::_redraw);
    connect(&connection, &ConnectionProvider::changed, this, &SettingsScreen::_redraw);
    connect(&versions, &AppVersionProvider::changed, this, &SettingsScreen::_redraw);
    // The first redraw fills the titles and the return offer, which are created empty. It must
    // come after the sections are made, because it uses _returnText and _returnButton without a
    // null check.
    _redraw();
}

QWidget* SettingsScreen::_makeSection(int index, QWidget* parent) {
    auto* frame = new BevelPanel(parent);
    auto* column = new QVBoxLayout(frame);
    // The inset is twice a line of at least 1 pixel, so it cannot fall below 2: a scaled value of
    // 0 gives 2, and 3 gives 6.
    const int line = 2 * std::max(1, scaledPixels(this, 0.003));
    column->setContentsMargins(line, line, line, scaledPixels(this, 0.01));
    column->setSpacing(0);

    auto* titleBar = new QWidget(frame);
    fillBackground(titleBar, KitColors::darkBlue);
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(scaledPixels(this, 0.02), scaledPixels(this, 0.01),
                                 scaledPixels(this, 0.02), scaledPixels(this, 0.01));
    auto* title = new QLabel(titleBar);
    title->setFont(AppFonts::talvo(sizeFactor(this) * 0.032));
    QPalette white = title->palette();
    white.setColor(QPalette::WindowText, KitColors::white);
    title->setPalette(white);
    titleRow->addWidget(title);
    column->addWidget(titleBar);
    _titles.append(title);

    QList<MySetting*> rows;
    const SettingsOptions::Section section = _model.sections().at(index);
    for (const SettingsOptions::Option& option : section.options) {
        auto* row = new MySetting(option.label, option.selected, option.onTap, frame);
        column->addWidget(row);
        rows.append(row);
    }
    _options.append(rows);

    // The return offer sits below the options of the third section, beta testing. The index
    // depends on the order in which SettingsOptions::sections() lists them; changing that order
    // means changing this number too.
    if (index == 2) {
        _returnText = new QLabel(frame);
        _returnText->setWordWrap(true);
        _returnText->setFont(AppFonts::robotoMono(sizeFactor(this) * 0.028));
        _returnText->setContentsMargins(scaledPixels(this, 0.025), scaledPixels(this, 0.01),
                                        scaledPixels(this, 0.025), 0);
        column->addWidget(_returnText);
        auto* buttonRow = new QHBoxLayout();
        buttonRow->setContentsMargins(scaledPixels(this, 0.025), scaledPixels(this, 0.015),
                                      scaledPixels(this, 0.025), scaledPixels(this, 0.01));
        _returnButton = new MyButton(QString(), KitColors::grey, frame);
        buttonRow->addWidget(_returnButton);
        column->addLayout(buttonRow);
        connect(_returnButton, &QAbstractButton::clicked, this, &SettingsScreen::_returnToStable);
    }
    return frame;
}

void SettingsScreen::_redraw() {
    const QList<SettingsOptions::Section> sections = _model.sections();
    // Sections and rows are matched by position, and each loop stops at the shorter list, so a
    // model that returns more or fewer entries than at construction cannot cause an index out of
    // range. No rows are added or removed here.
    for (int i = 0; i < sections.size() && i < _titles.size(); ++i) {
        _titles[i]->setText(sections[i].title);
        const QList<SettingsOptions::Option>& options = sections[i].options;
        for (int j = 0; j < options.size() && j < _options[i].size(); ++j) {
            // The action is replaced along with the label, so a tap does what the row currently
            // says.
            _options[i][j]->set(options[j].label, options[j].selected, options[j].onTap);
        }
    }
    setAccessibleName(_appState.localeCustom().text(TextKey::settings));
    _close->setAccessibleName(_appState.localeCustom().text(TextKey::close));
    // The text and label are set even while there is no offer, so they are already in the current
    // language when the widgets become visible.
    const bool offer = _model.offersReturnToStable();
    _returnText->setText(_model.returnText());
    _returnText->setVisible(offer);
    _returnButton->setLabel(_model.returnLabel());
    _returnButton->setVisible(offer);
}

void SettingsScreen::_returnToStable() {
    // The record may have been cleared by a failed check since the button was drawn.
    if (const std::optional<QString> url = _model.returnAddress()) {
        NewVersionDialog::show(this, _appState, _settings, *url);
    }
}

void SettingsScreen::paintEvent(QPaintEvent*) {
    // Covers the whole widget, so any area the children leave free has the same blue as the
    // scrolled content.
    QPainter painter(this);
    painter.fillRect(rect(), KitColors::blue);
}
