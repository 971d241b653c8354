// The version check's answer: every record of it through the version record reader.
#include <nlohmann/json.hpp>

#include "backend/app_version.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nlohmann::json answer = nlohmann::json::parse(data, data + size, nullptr, false);
    if (answer.is_discarded()) {
        return 0;
    }
    (void)AppVersion::fromJson(answer);
    if (answer.is_array() || answer.is_object()) {
        for (const auto& record : answer) {
            (void)AppVersion::fromJson(record);
        }
    }
    return 0;
}
