#include "models/qr_transfer.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QRandomGenerator>
#include <charconv>
#include <ctime>

#include "backend/api.h"
#include "core/log.h"
#include "keys/vpn_keys_provider.h"
#include "models/app_state.h"
#include "platform/pause.h"

namespace {

// The backend's status for a key that has not arrived yet; the one answer that keeps the polling
// going.
constexpr int tooEarly = 425;

}  // namespace

QrTransfer::QrTransfer(AppState& appState, VpnKeysProvider& keys, Hooks hooks, QObject* parent)
    : QObject(parent),
      _appState(appState),
      _keys(keys),
      _import(keys.import()),
      _hooks(std::move(hooks)) {
    // The code is what the phone needs to send the key, so it comes from the system's own
    // generator: a guessable code would let anyone push a key into this client.
    QRandomGenerator* random = QRandomGenerator::system();
    // Separate statements fix the order of the two draws and the clock reading; as arguments of
    // one call their order would be unspecified.
    const double first = random->generateDouble();
    const auto now = std::chrono::system_clock::now();
    const double second = random->generateDouble();
    _qrSec = makeQrSec(first, now, second);
}

QString QrTransfer::fractionText(double value) {
    // Fixed notation can be long: the smallest positive double, 5e-324, takes 326 characters, "0."
    // and 324 decimals.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc()) {
        return QStringLiteral("0.0");
    }
    // to_chars writes no terminating zero, so the length comes from the end pointer.
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(QLatin1Char('.'))) {
        // A whole number still reads as a fraction: "0.0", not "0".
        text += QStringLiteral(".0");
    }
    return text;
}

QString QrTransfer::localTimeText(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(when.time_since_epoch());
    auto whole = duration_cast<seconds>(sinceEpoch);
    auto micros = (sinceEpoch - whole).count();
    // duration_cast rounds toward zero, so a time before the epoch leaves a negative rest: -1.25 s
    // splits into -1 s and -250000, corrected here to -2 s and 750000.
    if (micros < 0) {
        micros += 1000000;
        whole -= seconds(1);
    }
    const std::time_t t = static_cast<std::time_t>(whole.count());
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[64];
    const int n =
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03d",
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, static_cast<int>(micros / 1000));
    // Appends at the terminator of the first text: 123456 microseconds give ".123" above and "456"
    // here, while 123000 stays ".123".
    if (micros % 1000 != 0 && n > 0) {
        std::snprintf(stamp + n, sizeof stamp - n, "%03d", static_cast<int>(micros % 1000));
    }
    return QString::fromLatin1(stamp);
}

QString QrTransfer::makeQrSec(double first, std::chrono::system_clock::time_point now,
                              double second) {
    const QString text = fractionText(first) + localTimeText(now) + fractionText(second);
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha512).toHex());
}

void QrTransfer::start() {
    if (_started || !_shown) {
        return;
    }
    // Both flags are set before the call because the coroutine runs at once up to its first wait;
    // setting _working afterwards could overwrite the false that _finish() stored.
    _started = true;
    _working = true;
    _newQrConnect();
}

void QrTransfer::stop() {
    if (!_shown) {
        return;
    }
    _shown = false;
    // A request in flight still comes back; the coroutine sees the flag and ends there.
    if (!_working) {
        // With no run under way, no coroutine is left to emit the signal. After a declined key,
        // which leaves the screen open, this is a second emission.
        Q_EMIT finished();
    }
}

void QrTransfer::_finish() {
    // Cleared before the signal so that listeners see isWorking() as false.
    _working = false;
    Q_EMIT finished();
}

void QrTransfer::_fail(const QString& text) {
    // Turned off before the hook closes the screen: a stop() caused by that closing then returns
    // at once, and finished() is left to _finish().
    _shown = false;
    if (_hooks.closeWithError) {
        _hooks.closeWithError(text);
    }
}

QCoro::Task<void> QrTransfer::_newQrConnect() {
    QPointer<QrTransfer> self(this);
    Api& api = _appState.api();
    // Each awaited task is built first: g++ 12 destroys some temporaries of an awaited
    // expression twice.
    QCoro::Task<std::optional<ApiAnswer>> registration = api.newQrConnect(_qrSec);
    const std::optional<ApiAnswer> answer = co_await std::move(registration);
    if (!self) {
        co_return;
    }
    if (!self->_shown) {
        self->_finish();
        co_return;
    }
    if (!answer || answer->status != 200) {
        self->_fail(self->_appState.localeCustom().text(TextKey::newQrConnectError));
        self->_finish();
        co_return;
    }
    QCoro::Task<void> polling = self->_getQrConnect();
    co_await std::move(polling);
}

QCoro::Task<void> QrTransfer::_getQrConnect() {
    QPointer<QrTransfer> self(this);
    Api& api = _appState.api();
    const QString qrSec = _qrSec;
    for (;;) {
        QCoro::Task<std::optional<ApiAnswer>> poll = api.getQrConnect(qrSec);
        std::optional<ApiAnswer> answer = co_await std::move(poll);
        if (!self) {
            co_return;
        }
        if (answer && answer->status == tooEarly) {
            if (!self->_shown) {
                self->_finish();
                co_return;
            }
            co_await Pause(self, self->_pollInterval);
            if (!self) {
                co_return;
            }
            if (!self->_shown) {
                self->_finish();
                co_return;
            }
            continue;
        }
        if (answer && answer->status == 200) {
            QCoro::Task<void> handling = self->_received(std::move(*answer));
            co_await std::move(handling);
        } else if (self->_shown) {
            self->_fail(self->_appState.localeCustom().text(TextKey::newQrConnectError));
        }
        if (self) {
            self->_finish();
        }
        co_return;
    }
}

QCoro::Task<void> QrTransfer::_received(ApiAnswer answer) {
    QString keyValue;
    QString keyName;
    try {
        keyValue = QString::fromStdString(answer.data.at("key_value").get<std::string>());
        keyName = QString::fromStdString(answer.data.at("key_name").get<std::string>());
    } catch (const std::exception& e) {
        // The library's text names the member's type, never its value: the key stays private.
        Log::log(logPrefix + QString::fromUtf8(e.what()));
        if (_shown) {
            _fail(_appState.localeCustom().text(TextKey::newQrConnectError));
        }
        co_return;
    }
    if (!_shown) {
        co_return;
    }
    QPointer<QrTransfer> self(this);
    if (!VpnKeyImport::isTalvoKey(keyValue)) {
        std::optional<bool> use = true;
        if (_hooks.confirmAlienKey) {
            QCoro::Task<std::optional<bool>> question = _hooks.confirmAlienKey();
            use = co_await std::move(question);
        }
        if (!self) {
            co_return;
        }
        if (!use.value_or(false)) {
            // Declined. The backend has handed the key over under this code, so asking again
            // would bring nothing (or the same key again): the screen stays, with the code
            // shown as spent and the way to a new one.
            if (self->_shown) {
                self->_spent = true;
                if (self->_hooks.codeSpent) {
                    self->_hooks.codeSpent();
                }
            }
            co_return;
        }
        if (!self->_shown) {
            co_return;
        }
    }
    const VpnKeyImport import = self->_import;
    QCoro::Task<std::shared_ptr<VpnKeyNew>> extraction = import.extractFrom(keyValue);
    const std::shared_ptr<VpnKeyNew> key = co_await std::move(extraction);
    if (!self || !self->_shown) {
        co_return;
    }
    if (!key) {
        self->_fail(invalidKeyText);
        co_return;
    }
    key->title = keyName;
    self->_keys.addKey(key);
    self->_shown = false;
    if (self->_hooks.close) {
        self->_hooks.close();
    }
}
