#pragma once

#include <memory>

#include "platform/http_client.h"
#include "platform/result.h"

// The program's way to HTTP: opens the module talvo_http on the first call of a client, so a
// start that sends nothing does not load Qt Network.
//
// Used on the thread of the event loop.
class Http {
public:
    static constexpr char moduleName[] = "talvo_http";

    // A client at once. Its first call opens the module and makes the module's client, which
    // the later calls share. Calls fail with the reason when the module cannot be opened (also
    // logged).
    static std::unique_ptr<HttpClient> client(HttpClientOptions options = {});

    // Whether a TCP server could listen on 127.0.0.1 at `port` now. Fails when the module
    // cannot be opened.
    [[nodiscard]] static Result<bool> canListenOnLoopback(int port);
};
