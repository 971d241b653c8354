// The backend's answers as the client reads them: the body of any call (the QR calls use it as
// it is), the allowed domains and the allowed SNI names.
#include "backend/allowed_domains.h"
#include "backend/api.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the status: mostly 200, the others now and then.
    BoundedHttp::Answer http;
    http.status = data[0] < 200 ? 200 : data[0] + 200;
    http.body = FuzzSupport::bytes(data + 1, size - 1);
    const ApiAnswer answer = Api::toApiAnswer(http);
    (void)Api::consoleText(answer);
    (void)AllowedDomains::domainsFrom(answer);
    (void)Api::allowedSnisFrom(answer.data);
    return 0;
}
