#include "platform/http.h"

#include <QCoreApplication>
#include <QDebug>
#include <QObject>

#include "platform/module_loader.h"
#include "platform/signal_wait.h"

namespace {

// Tells the waiting requests that HTTP has been released.
class Gate : public QObject {
    Q_OBJECT
public:
    bool held = false;

Q_SIGNALS:
    void released();
};

Gate& gate() {
    static Gate instance;
    return instance;
}

// Resolved once: a port search asks for it for every port it tries.
Result<HttpTransport*> transport() {
    static HttpTransport* opened = nullptr;
    if (opened) {
        return Result<HttpTransport*>::success(opened);
    }
    static ModuleLoader loader(QString::fromLatin1(Http::moduleName));
    const auto found = loader.resolveAs<HttpTransportFunction>(httpTransportSymbol);
    if (!found) {
        qWarning().noquote() << "HTTP:" << found.error();
        return Result<HttpTransport*>::failure(found.error());
    }
    opened = found.value()();
    return Result<HttpTransport*>::success(opened);
}

}  // namespace

QCoro::Task<Result<std::shared_ptr<HttpClient>>> Http::newClient(HttpClientOptions options) {
    using Made = Result<std::shared_ptr<HttpClient>>;
    if (gate().held) {
        // Owned by the application, so a wait left when the program ends is still freed.
        co_await SignalWait(QCoreApplication::instance(), &gate(), &Gate::released);
    }
    const Result<HttpTransport*> module = transport();
    if (!module) {
        co_return Made::failure(module.error());
    }
    co_return Made::success(std::shared_ptr<HttpClient>(module.value()->createClient(options)));
}

Result<bool> Http::canListenOnLoopback(int port) {
    const Result<HttpTransport*> module = transport();
    if (!module) {
        return Result<bool>::failure(module.error());
    }
    return Result<bool>::success(module.value()->canListenOnLoopback(port));
}

void Http::hold() {
    gate().held = true;
}

void Http::release() {
    if (std::exchange(gate().held, false)) {
        Q_EMIT gate().released();
    }
}

bool Http::isHeld() {
    return gate().held;
}

#include "http.moc"
