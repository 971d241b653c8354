// deployment.json as the program reads it at start.
#include "core/deployment_settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)DeploymentSettings::fromJsonText(FuzzSupport::bytes(data, size));
    return 0;
}
