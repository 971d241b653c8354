#pragma once

#include <QList>
#include <QWidget>

#include "ui/about_links.h"

class AppState;
class DeploymentSettings;
class MyLabel;
class QGridLayout;

// The second tab of the main page: seven links to the service's channels and pages, spread
// evenly in rows on a blue background. The labels follow the language.
class AboutTab : public QWidget {
    Q_OBJECT
public:
    AboutTab(AppState& appState, const DeploymentSettings& settings, QWidget* parent = nullptr);

    QList<MyLabel*> linkLabels() const { return _labels; }
    const AboutLinks& links() const { return _links; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _retranslate();
    void _arrange();

    AppState& _appState;
    AboutLinks _links;
    QList<MyLabel*> _labels;
    QList<QWidget*> _rows;
    bool _portrait = true;
};
