/*
 * Shows the links as labels that are made once and then only moved between row widgets. The
 * constructor fills them with text and lays them out; a change of the app state sets the texts
 * again, and a resize that turns the window from tall to wide or back rebuilds the rows. A label's
 * position in _labels equals its link's index, which the texts, clicks and rows all rely on.
 */
#include "ui/about_tab.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "models/app_state.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/my_label.h"

AboutTab::AboutTab(AppState& appState, const DeploymentSettings& settings, QWidget* parent)
    : QWidget(parent), _appState(appState), _links(settings) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < _links.links().size(); ++i) {
        const AboutLinks::Link& link = _links.links()[i];
        auto* label = new MyLabel(link.picture, QString(), this);
        // A link whose address the deployment lacks stays visible but faded and inert.
        if (!link.url) {
            label->setEnabled(false);
            auto* faded = new QGraphicsOpacityEffect(label);
            faded->setOpacity(0.45);
            label->setGraphicsEffect(faded);
        }
        connect(label, &QAbstractButton::clicked, this, [this, i] { _links.open(i); });
        _labels.append(label);
    }
    _retranslate();
    _arrange();
    connect(&_appState, &AppState::changed, this, &AboutTab::_retranslate);
}

void AboutTab::_retranslate() {
    for (int i = 0; i < _labels.size(); ++i) {
        _labels[i]->setLabel(_appState.localeCustom().text(_links.links()[i].textKey));
    }
}

// Expects a column without items: the constructor calls it on a new one, and resizeEvent empties
// it first.
void AboutTab::_arrange() {
    const QWidget* w = window();
    // Until the tab sits inside another window, window() is the tab itself and its size says
    // nothing, so a tall default is used.
    const QSize windowSize = w && w != this ? w->size() : QSize(393, 752);
    _portrait = windowSize.height() >= windowSize.width();
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Deleting a row deletes its children, so its labels are first handed back to the tab.
    for (QWidget* row : _rows) {
        for (MyLabel* label : _labels) {
            if (label->parentWidget() == row) {
                label->setParent(this);
            }
        }
        delete row;
    }
    _rows.clear();
    // One stretch above the rows and one after each spreads them evenly: four rows get five
    // stretches.
    column->addStretch(1);
    for (const QList<int>& indexes : AboutLinks::rows(windowSize)) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        for (int index : indexes) {
            _labels[index]->setParent(row);
            line->addWidget(_labels[index], 1, Qt::AlignCenter);
            // Changing the parent hides a widget, so it has to be shown again.
            _labels[index]->show();
        }
        column->addWidget(row);
        column->addStretch(1);
        _rows.append(row);
    }
}

void AboutTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QWidget* w = window();
    if (w && w != this && (w->height() >= w->width()) != _portrait) {
        // Clear the stretches of the old arrangement before laying out again.
        QLayoutItem* item;
        // This deletes the layout's items, not the row widgets, which stay in _rows for _arrange()
        // to delete.
        while ((item = layout()->takeAt(0)) != nullptr) {
            delete item;
        }
        _arrange();
    }
}

void AboutTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), KitColors::blue);
}
