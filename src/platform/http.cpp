#include "platform/http.h"

#include <QObject>
#include <QPointer>

#include "platform/console.h"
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
        qCWarning(talvoPlatform).noquote() << "HTTP:" << found.error();
        return Result<HttpTransport*>::failure(found.error());
    }
    opened = found.value()();
    return Result<HttpTransport*>::success(opened);
}

// Handed out at once; makes the module's client on its first call once HTTP is released.
class DeferredClient final : public HttpClient {
public:
    explicit DeferredClient(HttpClientOptions options) : _options(options) {}

    ~DeferredClient() override {
        // The calls waiting for the release end first, then those under way.
        _lifetime.reset();
        _client.reset();
    }

    QCoro::Task<Result<BoundedHttp::Answer>> send(HttpRequest request, QByteArray verb,
                                                  QByteArray body,
                                                  BoundedHttp::Limits limits) override {
        const Result<HttpClient*> client = co_await _ready(nullptr);
        if (!client) {
            co_return Result<BoundedHttp::Answer>::failure(client.error());
        }
        co_return co_await client.value()->send(std::move(request), std::move(verb),
                                                std::move(body), limits);
    }

    QCoro::Task<Result<int>> download(QObject* owner, HttpRequest request,
                                      std::function<bool(const Chunk&)> onChunk) override {
        const QPointer<QObject> watched(owner);
        const Result<HttpClient*> client = co_await _ready(owner);
        if (!client) {
            co_return Result<int>::failure(client.error());
        }
        if (!watched) {
            co_return Result<int>::failure(BoundedHttp::cancelledError);
        }
        co_return co_await client.value()->download(owner, std::move(request), std::move(onChunk));
    }

    void abort() override {
        // The calls waiting for the release end with the old lifetime.
        _lifetime = std::make_unique<QObject>();
        if (_client) {
            _client->abort();
        }
    }

private:
    // The module's client, once HTTP is released. Waiting for the release ends early when this
    // client is let go of or aborted, or when `owner` (if any) goes.
    QCoro::Task<Result<HttpClient*>> _ready(QObject* owner) {
        if (gate().held) {
            auto* waiter = new QObject(_lifetime.get());
            const QPointer<QObject> waiting(waiter);
            if (owner) {
                QObject::connect(owner, &QObject::destroyed, waiter, [waiter] { delete waiter; });
            }
            co_await SignalWait(waiter, &gate(), &Gate::released);
            if (!waiting) {
                co_return Result<HttpClient*>::failure(BoundedHttp::cancelledError);
            }
            // Resumed inside a slot whose receiver is one of its children.
            waiter->deleteLater();
        }
        if (!_client) {
            const Result<HttpTransport*> module = transport();
            if (!module) {
                co_return Result<HttpClient*>::failure(module.error());
            }
            _client = module.value()->createClient(_options);
        }
        co_return Result<HttpClient*>::success(_client.get());
    }

    const HttpClientOptions _options;
    std::unique_ptr<HttpClient> _client;
    // Owns the waits for the release.
    std::unique_ptr<QObject> _lifetime = std::make_unique<QObject>();
};

}  // namespace

std::unique_ptr<HttpClient> Http::client(HttpClientOptions options) {
    return std::make_unique<DeferredClient>(options);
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
