/*
 * Sends one request through an HTTP client created for it alone. The shorter overload fills in
 * default client options and hands over to the longer one, which owns the client and passes the
 * limits on to send().
 */
#include "platform/bounded_http.h"

#include "platform/http.h"
#include "platform/http_client.h"

QCoro::Task<Result<BoundedHttp::Answer>> BoundedHttp::sendWithFreshClient(HttpRequest request,
                                                                          QByteArray verb,
                                                                          QByteArray body,
                                                                          Limits limits) {
    return sendWithFreshClient(std::move(request), std::move(verb), std::move(body), limits,
                               HttpClientOptions{});
}

QCoro::Task<Result<BoundedHttp::Answer>> BoundedHttp::sendWithFreshClient(
    HttpRequest request, QByteArray verb, QByteArray body, Limits limits,
    HttpClientOptions options) {
    // Held until the exchange is over.
    const std::unique_ptr<HttpClient> client = Http::client(options);
    // Awaiting here keeps the client alive; returning send()'s task unawaited would destroy it
    // first.
    co_return co_await client->send(std::move(request), std::move(verb), std::move(body), limits);
}
