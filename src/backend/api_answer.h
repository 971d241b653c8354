#pragma once

#include <nlohmann/json.hpp>

// One answer of the backend, whatever its status.
struct ApiAnswer {
    int status = 0;
    // The body decoded from JSON; null when the body is not JSON.
    nlohmann::json data;
};
