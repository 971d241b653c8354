/*
 * Hands out HTTP clients at once and puts off opening the module behind them until one is used.
 * The first send or download goes through _ready, which gets the shared transport and has it make
 * the real client; later calls are forwarded to that same client. The loopback check uses the same
 * transport, so it can be what opens the module.
 */
#include "platform/http.h"

#include "platform/console.h"
#include "platform/module_loader.h"

namespace {

// Resolved once: a port search asks for it for every port it tries.
Result<HttpTransport*> transport() {
    // Stays null after a failure, so the next call asks the loader again.
    static HttpTransport* opened = nullptr;
    if (opened) {
        return opened;
    }
    static ModuleLoader loader(QString::fromLatin1(Http::moduleName));
    const auto found = loader.resolveAs<HttpTransportFunction>(httpTransportSymbol);
    if (!found) {
        qCWarning(talvoPlatform).noquote() << "HTTP:" << found.error().text;
        return failure(found.error());
    }
    // Borrowed, not owned: HttpTransport's destructor is protected, so it cannot be deleted from
    // here.
    opened = found.value()();
    return opened;
}

// Handed out at once; makes the module's client on its first call.
class DeferredClient final : public HttpClient {
public:
    explicit DeferredClient(HttpClientOptions options) : _options(options) {}

    QCoro::Task<Result<BoundedHttp::Answer>> send(HttpRequest request, QByteArray verb,
                                                  QByteArray body,
                                                  BoundedHttp::Limits limits) override {
        const Result<HttpClient*> client = _ready();
        if (!client) {
            co_return failure(client.error());
        }
        // Nothing of this object is touched after the wait, since it may be destroyed while the
        // request is under way.
        co_return co_await client.value()->send(std::move(request), std::move(verb),
                                                std::move(body), limits);
    }

    QCoro::Task<Result<int>> download(QObject* owner, HttpRequest request,
                                      std::function<bool(const Chunk&)> onChunk) override {
        const Result<HttpClient*> client = _ready();
        if (!client) {
            co_return failure(client.error());
        }
        co_return co_await client.value()->download(owner, std::move(request), std::move(onChunk));
    }

    void abort() override {
        // Before the first request there is nothing to break off, and the module is not opened for
        // it.
        if (_client) {
            _client->abort();
        }
    }

private:
    Result<HttpClient*> _ready() {
        if (!_client) {
            const Result<HttpTransport*> module = transport();
            if (!module) {
                return failure(module.error());
            }
            _client = module.value()->createClient(_options);
        }
        return _client.get();
    }

    // Kept because the real client is made later than this object.
    const HttpClientOptions _options;
    std::unique_ptr<HttpClient> _client;
};

}  // namespace

std::unique_ptr<HttpClient> Http::client(HttpClientOptions options) {
    return std::make_unique<DeferredClient>(options);
}

Result<bool> Http::canListenOnLoopback(int port) {
    const Result<HttpTransport*> module = transport();
    // A failure means the port could not be checked, which is not the same as false.
    if (!module) {
        return failure(module.error());
    }
    return module.value()->canListenOnLoopback(port);
}
