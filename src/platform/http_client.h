#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>

#include <qcoro/qcorotask.h>

#include "platform/bounded_http.h"
#include "platform/result.h"

class QObject;

// Made through its constructor rather than as a braced aggregate: GCC 12 destroys a braced
// temporary with members like QUrl twice when it is an argument inside a co_await expression.
struct HttpRequest {
    HttpRequest() = default;
    explicit HttpRequest(QUrl address) : url(std::move(address)) {}

    QUrl url;
    // Sent as given, in this order.
    QList<std::pair<QByteArray, QByteArray>> headers;
    // The answer of this address itself, never of the page a redirect names.
    bool manualRedirects = false;
    // From an HTTPS address, redirects are followed only to HTTPS addresses; one to anything
    // else fails the request.
    bool httpsOnly = false;
};

struct HttpClientOptions {
    // Straight to the server, past any proxy (the system's included).
    bool direct = false;
};

// An HTTP client: one connection pool and its settings. Clients come from the module
// talvo_http (Http), which carries Qt Network and the libraries it brings, so that the window
// does not load them before its first frame. A client lives on the thread that made it.
//
// Destroying a client ends its requests: the callers still waiting resume at once with
// "OperationCanceledError". Callers are resumed from the event loop, never inside a signal of
// the transfer, so they may let go of the client whenever they like.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // One exchange read into memory up to `limits.maxBody`. Redirects are followed unless the
    // request says otherwise. Any HTTP status is an answer; it fails when no answer came
    // (connection, TLS, a limit ran out) or the body went over the cap, with a fixed word
    // ("ConnectionRefusedError", "timeout", "tooLarge") that never quotes the address, which
    // may be a deployment value.
    [[nodiscard]] virtual QCoro::Task<Result<BoundedHttp::Answer>> send(
        HttpRequest request, QByteArray verb, QByteArray body, BoundedHttp::Limits limits) = 0;

    // What a download hands over as it arrives.
    struct Chunk {
        QByteArray data;
        int status = 0;
        // From the answer's headers; -1 when absent.
        qint64 contentLength = -1;
        QByteArray contentEncoding;
    };
    // A GET whose body is handed to `onChunk` as it arrives, on behalf of `owner`: no chunk is
    // handed over once the owner is gone, and the wait ends with it. `onChunk` returns false to
    // break the transfer off. Gives the final status, or the transport's error text when the
    // transfer failed or was broken off.
    [[nodiscard]] virtual QCoro::Task<Result<int>> download(
        QObject* owner, HttpRequest request, std::function<bool(const Chunk&)> onChunk) = 0;

    // Breaks off every request under way; their callers resume with an error.
    virtual void abort() = 0;
};

// The module's one object.
class HttpTransport {
public:
    virtual std::unique_ptr<HttpClient> createClient(HttpClientOptions options) = 0;
    // Whether a TCP server could listen on 127.0.0.1 at `port` now.
    virtual bool canListenOnLoopback(int port) = 0;

protected:
    ~HttpTransport() = default;
};

extern "C" {
using HttpTransportFunction = HttpTransport* (*)();
}
inline constexpr char httpTransportSymbol[] = "talvoHttpTransport";
