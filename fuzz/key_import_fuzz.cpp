// The key import's reading of what a user pastes or a subscription server sends: vless://
// links, base64 blocks of them, anything else. No network: a subscription link's content is
// the fuzzer's input. A key that comes out must survive the store's write and read unchanged.
#include <cstdlib>

#include "fuzz_support.h"
#include "keys/vpn_key_import.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks how the content arrived: pasted, or fetched from a subscription.
    const bool fetched = data[0] & 1;
    const QString content = FuzzSupport::text(data + 1, size - 1);
    const std::optional<QString> link =
        fetched ? std::optional<QString>(QStringLiteral("https://sub.example.net/k/1"))
                : std::nullopt;

    const VpnKeyPtr key =
        VpnKeyImport::keyFromContent(content, link, QStringLiteral("sni.example"));
    if (key) {
        const VpnKeyPtr stored = VpnKeyNew::fromJson(key->toJson());
        if (!stored || !stored->sameStoredFields(*key)) {
            std::abort();
        }
        (void)key->collectVlessStaticsToBase64();
    }
    (void)VpnKeyImport::fromStaticLink(content);
    (void)VpnKeyImport::isTalvoKey(content);
    return 0;
}
