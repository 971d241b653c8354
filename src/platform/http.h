#pragma once

#include <memory>

#include "platform/http_client.h"
#include "platform/result.h"

// The program's way to HTTP: opens the module talvo_http on the first call of a client.
//
// The window holds HTTP back until its first frame is out (hold, then release): clients are
// handed out at once, and their calls made meanwhile wait for the release, so the module and
// Qt Network are not loaded before the window appears. Other programs never hold it.
//
// Used on the thread of the event loop.
class Http {
public:
    static constexpr char moduleName[] = "talvo_http";

    // A client at once. Its first call once HTTP is released opens the module and makes the
    // module's client, which the later calls share. Calls fail with the reason when the module
    // cannot be opened (also logged). A call still waiting for the release ends with
    // "OperationCanceledError" when the client is let go of or aborted, as one under way does.
    static std::unique_ptr<HttpClient> client(HttpClientOptions options = {});

    // Whether a TCP server could listen on 127.0.0.1 at `port` now; opens the module at once
    // even while held. Fails when the module cannot be opened.
    static Result<bool> canListenOnLoopback(int port);

    static void hold();
    // Lets the calls waiting meanwhile go on; a no-op when not held.
    static void release();
    static bool isHeld();
};
