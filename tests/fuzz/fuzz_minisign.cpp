// Minisign key and signature texts from the configuration and the network:
// parsing and verification never crash and never accept a forged signature
// over the fuzzed data.
#include "host/update/minisign.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace ms = quavrix::update::minisign;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Split the input into a key text and a signature text at the first NUL.
    const auto cut = text.find('\0');
    const std::string_view key_text = text.substr(0, cut);
    const std::string_view sig_text = cut == std::string_view::npos ? std::string_view{} : text.substr(cut + 1);

    (void)ms::parse_public_key_b64(key_text);
    (void)ms::parse_signature_b64(sig_text);
    auto key = ms::parse_public_key(key_text);
    auto sig = ms::parse_signature(sig_text);
    if (key && sig) {
        const std::span<const std::uint8_t> payload(data, size);
        // Fuzzed bytes cannot hold a valid Ed25519 signature over themselves.
        if (ms::verify(*key, *sig, payload)) std::abort();
    }
    return 0;
}
