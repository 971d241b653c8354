#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "keys/vpn_key_import.h"

class AppState;
class VpnKeysProvider;
struct ApiAnswer;

// The receiving side of a key sent from the phone: a one-time code, registered with the backend
// and then asked for the key every two seconds, for as long as the screen showing the code is
// open, until the key arrives and goes into the key list (or a foreign key is declined, which
// spends the code). The screen shows the code and supplies
// what the user sees through Hooks; stop() (or the transfer's deletion) is the screen closing.
class QrTransfer : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds pollInterval{2};

    static inline const QString invalidKeyText = QStringLiteral("Invalid key");
    static inline const QString logPrefix = QStringLiteral("Getting qr-connect error: ");

    struct Hooks {
        // Closes the screen and shows `text` in an error dialog over what lies beneath it.
        std::function<void(QString text)> closeWithError;
        // The warning about a key that is not the service's own: true to use it.
        std::function<QCoro::Task<std::optional<bool>>()> confirmAlienKey;
        // Closes the screen after the key was added.
        std::function<void()> close;
        // The user declined the foreign key: the backend has handed its key over under this
        // code, so the code is spent and nothing polls any more; the screen stays open.
        std::function<void()> codeSpent;
    };

    QrTransfer(AppState& appState, VpnKeysProvider& keys, Hooks hooks, QObject* parent = nullptr);

    // The one-time code this transfer shows: 128 lowercase hexadecimal characters.
    const QString& qrSec() const { return _qrSec; }

    // Registers the code and, once registered, polls (`newQrConnect`). Runs once; later calls
    // do nothing.
    void start();
    // The screen is no longer shown: nothing further is sent or shown once the request in
    // flight has come back.
    void stop();
    bool isShown() const { return _shown; }
    // Whether a request or the pause between two is under way.
    bool isWorking() const { return _working; }
    // The key sent under this code was declined: a new code is needed for another one.
    bool isSpent() const { return _spent; }

    // The code from its three parts: SHA-512, in lowercase hex, of the UTF-8 text of `first`,
    // the local time `now` and `second`, joined without separators.
    static QString makeQrSec(double first, std::chrono::system_clock::time_point now,
                             double second);
    // The shortest decimal text that reads back as the same double, without an exponent.
    static QString fractionText(double value);
    // Local time as "2026-12-15T16:20:05.123", followed by three more digits only when the
    // microseconds are not a whole number of milliseconds.
    static QString localTimeText(std::chrono::system_clock::time_point when);

    void setPollIntervalForTests(std::chrono::milliseconds interval) { _pollInterval = interval; }

Q_SIGNALS:
    // The transfer ended (added, failed, declined or stopped).
    void finished();

private:
    QCoro::Task<void> _newQrConnect();
    // Polls until an answer other than 425 comes or the screen closes; then handles it.
    QCoro::Task<void> _getQrConnect();
    QCoro::Task<void> _received(ApiAnswer answer);
    void _fail(const QString& text);
    void _finish();

    AppState& _appState;
    VpnKeysProvider& _keys;
    VpnKeyImport _import;
    Hooks _hooks;
    QString _qrSec;
    bool _started = false;
    bool _shown = true;
    bool _working = false;
    bool _spent = false;
    std::chrono::milliseconds _pollInterval = pollInterval;
};
