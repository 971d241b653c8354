#pragma once

#include <QList>
#include <QWidget>

#include "ui/settings_options.h"

class PageHeader;
class AppState;
class AppVersionProvider;
class ConnectionProvider;
class DeploymentSettings;
class MyButton;
class MyButtonB;
class MySetting;
class QLabel;
class QScrollArea;

// The settings page: language, connect mode and beta testing as radio options, and the way back
// from a beta to the stable version. Every choice applies at once; the screen redraws its texts
// and selections in place whenever one of its three models notifies.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    SettingsScreen(AppState& appState, ConnectionProvider& connection, AppVersionProvider& versions,
                   const DeploymentSettings& settings, QWidget* parent = nullptr);

    MyButtonB* closeButton() const { return _close; }
    QList<QLabel*> sectionTitles() const { return _titles; }
    // The options of section `section` (0 language, 1 connect mode, 2 beta testing).
    QList<MySetting*> options(int section) const { return _options.value(section); }
    QLabel* returnText() const { return _returnText; }
    MyButton* returnButton() const { return _returnButton; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _redraw();
    void _returnToStable();
    QWidget* _makeSection(int index, QWidget* parent);

    AppState& _appState;
    const DeploymentSettings& _settings;
    SettingsOptions _model;
    PageHeader* _header;
    MyButtonB* _close;
    QScrollArea* _scroll;
    QList<QLabel*> _titles;
    QList<QList<MySetting*>> _options;
    QLabel* _returnText = nullptr;
    MyButton* _returnButton = nullptr;
};
