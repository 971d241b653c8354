/*
 * Stateless checks on a proxy's host and port.
 */
#include "own_proxy.h"

namespace OwnProxy {

bool isOurs(std::string_view host, long long port) {
    // The host must match as text, so "localhost" fails; 13000 and 14000 both pass.
    return host == loopback && port >= firstPort && port <= lastPort;
}

bool isValidPort(long long port) {
    return port >= 1 && port <= 65535;
}

std::string invalidPortText(long long port) {
    return "Error: invalid proxy port " + std::to_string(port);
}

}  // namespace OwnProxy
