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
    const Result<std::shared_ptr<HttpClient>> client = co_await Http::newClient(options);
    if (!client) {
        co_return Result<Answer>::failure(client.error());
    }
    // Held until the exchange is over.
    const std::shared_ptr<HttpClient> held = client.value();
    co_return co_await held->send(std::move(request), std::move(verb), std::move(body), limits);
}
