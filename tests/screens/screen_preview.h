#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "connection/connection_provider.h"

class DeploymentSettings;
class KeyPageNew;
class QrAddingKeyScreen;
class ModelRegistry;
class MyApp;

// Opens one named screen right after the start, so that scripts/screenshots can picture every
// screen of the real program (talvovpn-screens). Once the screen is open it prints "ready" on
// standard output.
//
// Names: "main" (the main page once the first frame's work is done and the version check has
// answered), "about" (the About tab), "settings" (the settings page), "update-banner" (presses the
// update banner once the version check has offered an update), "connect" (connects the first
// stored key and holds the connection layer on screen), "connected" (the first stored key once
// connected and checked), "connected-second" (the same with the second key), "connected-pinned"
// (the first key with its last server pinned), "mask-dialog" (the mask dialog of the first key's
// card), "mask-help" (the mask explanation), "picker" (connects the first stored key and, once
// the delays are read and the first location pinned, opens the location picker over the main
// page), "picker-auto" (the same after returning to the automatic choice), "picker-sort" (as
// picker-auto with the sort buttons open), "picker-search" (as picker-auto with "fin" typed),
// "key-page" (the key page for a new key),
// "key-page-valid" and "key-page-invalid" (a pasted key that checks, one that does not),
// "key-page-required" (save with an empty name), "key-page-alien" (save of a pasted key: the
// warning), "key-page-edit" and "key-page-delete" (the first stored key, then its delete
// confirmation), "qr" (the QR transfer screen), "qr-error" (its refused registration) and
// "qr-spent" (the warning about a foreign key from the phone, declined: the code is spent). The
// key pasted on the key page pictures is `pasteText`.
class ScreenPreview : public QObject {
    Q_OBJECT
public:
    ScreenPreview(QString name, QString pasteText, MyApp& app, ModelRegistry& registry,
                  const DeploymentSettings& settings, QObject* parent = nullptr);

    // What the connection of screen `name` is made with.
    static ConnectionProvider::Config connectionFor(const QString& name);

private:
    void _step();
    void _ready();
    void _stepConnected();
    void _stepPicker();
    // The key page and QR screen names; true when the name is one of them.
    bool _keyScreens();

    QString _name;
    QString _pasteText;
    MyApp& _app;
    ModelRegistry& _registry;
    const DeploymentSettings& _settings;
    bool _done = false;
    bool _firstFrameDone = false;
    bool _connectStarted = false;
    bool _pinRequested = false;
    bool _pinSettled = false;
    QPointer<KeyPageNew> _keyPage;
    QPointer<QrAddingKeyScreen> _qrScreen;
    bool _opened = false;
    bool _acted = false;
};
