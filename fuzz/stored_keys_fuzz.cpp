// The stored key list as the key store reads it: the text under "vpn-keys-new" (key objects in
// a JSON array) and the legacy "Vpn-keys" records. Whatever reads as a key must be written back
// in a form that reads as the same key.
#include <cstdlib>

#include "fuzz_support.h"
#include "keys/vpn_key.h"
#include "keys/vpn_key_new.h"

using json = nlohmann::ordered_json;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The store holds the list as text; its UTF-8 is what the reader parses.
    const QByteArray bytes = FuzzSupport::text(data, size).toUtf8();
    const json list = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (list.is_discarded() || !list.is_array()) {
        return 0;
    }
    for (const json& element : list) {
        if (const VpnKeyPtr key = VpnKeyNew::fromJson(element)) {
            const json written = key->toJson();
            const VpnKeyPtr reread = VpnKeyNew::fromJson(written);
            if (!reread || !reread->sameStoredFields(*key) || reread->toJson() != written) {
                std::abort();
            }
            (void)written.dump();
        }
        (void)VpnKey::fromJson(element);
    }
    return 0;
}
