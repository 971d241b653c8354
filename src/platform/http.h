#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

#include "platform/http_client.h"
#include "platform/result.h"

// The program's way to HTTP: opens the module talvo_http the first time a client is asked for.
//
// The window holds HTTP back until its first frame is out (hold, then release): the clients
// asked for meanwhile are made once it is released, so the module and Qt Network are not
// loaded before the window appears. Other programs never hold it.
//
// Used on the thread of the event loop.
class Http {
public:
    static constexpr char moduleName[] = "talvo_http";

    // A client once HTTP is available, or why the module could not be opened (also logged).
    static QCoro::Task<Result<std::shared_ptr<HttpClient>>> newClient(
        HttpClientOptions options = {});

    // Whether a TCP server could listen on 127.0.0.1 at `port` now; opens the module at once
    // even while held. Fails when the module cannot be opened.
    static Result<bool> canListenOnLoopback(int port);

    static void hold();
    // Makes the clients asked for meanwhile; a no-op when not held.
    static void release();
    static bool isHeld();
};
