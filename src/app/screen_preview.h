#pragma once

#include <QObject>
#include <QString>

class ModelRegistry;
class MyApp;

// Opens one named screen right after the start, so that scripts/screenshots can picture every
// screen of the real program. Only main reads the variable that names it (TALVOVPN_OPEN); a
// normal start never makes one. Once the screen is open it prints "ready" on standard output.
//
// Names: "main" (the main page once the first frame's work is done and the version check has
// answered), "about" (the About tab), "settings" (the settings page), "update-banner" (presses the
// update banner once the version check has offered an update), "connect" (connects the first
// stored key and holds the connection layer on screen), "connected" (the first stored key once
// connected and checked), "connected-second" (the same with the second key), "connected-pinned"
// (the first key with its last server pinned), "mask-dialog" (the mask dialog of the first key's
// card), "mask-help" (the mask explanation).
// stored key and holds the connection layer on screen), "picker" (connects the first stored key
// and, once the delays are read and the first location pinned, opens the location picker over the
// main page), "picker-auto" (the same after returning to the automatic choice), "picker-sort" (as
// picker-auto with the sort buttons open) and "picker-search" (as picker-auto with "fin" typed).
class ScreenPreview : public QObject {
    Q_OBJECT
public:
    static inline const char* variable = "TALVOVPN_OPEN";

    ScreenPreview(QString name, MyApp& app, ModelRegistry& registry, QObject* parent = nullptr);

private:
    void _step();
    void _ready();
    void _stepConnected();
    void _stepPicker();

    QString _name;
    MyApp& _app;
    ModelRegistry& _registry;
    bool _done = false;
    bool _firstFrameDone = false;
    bool _connectStarted = false;
    bool _pinRequested = false;
    bool _pinSettled = false;
};
