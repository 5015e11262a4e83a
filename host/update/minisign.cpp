#include "host/update/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace quavrix::update::minisign {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

void ensure_sodium() {
    // sodium_init is idempotent and thread-safe; a failure means no usable RNG,
    // which verification does not need, so its result is not fatal here.
    static const int once = sodium_init();
    (void)once;
}

// Splits into lines, dropping a trailing '\r' from each (files edited on Windows).
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

template <std::size_t N>
bool decode_exact(std::string_view b64, std::uint8_t (&out)[N]) {
    std::size_t len = 0;
    if (sodium_base642bin(out, N, b64.data(), b64.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    return len == N;
}

}  // namespace

std::string describe(error e) {
    switch (e) {
        case error::key_not_base64: return "the update public key is not valid base64";
        case error::key_malformed: return "the update public key is not a minisign public key";
        case error::key_algorithm: return "the update public key uses an unsupported algorithm";
        case error::signature_not_base64: return "the update signature is not valid base64";
        case error::signature_malformed: return "the update signature is not a minisign signature";
        case error::signature_algorithm: return "the update signature uses an unsupported algorithm";
        case error::key_id_mismatch: return "the update was signed with a different key";
        case error::signature_invalid: return "the update signature does not match the archive";
        case error::trusted_comment_invalid: return "the update signature's trusted comment has been altered";
    }
    return "unknown signature error";
}

std::expected<std::string, error> decode_base64(std::string_view b64, error on_error) {
    std::string out(b64.size() / 4 * 3 + 3, '\0');
    std::size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), b64.data(), b64.size(), nullptr,
                          &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::unexpected(on_error);
    out.resize(len);
    return out;
}

std::expected<public_key, error> parse_public_key(std::string_view text) {
    ensure_sodium();
    auto lines = lines_of(text);
    if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) return std::unexpected(error::key_malformed);
    std::uint8_t raw[42];
    if (!decode_exact(lines[1], raw)) return std::unexpected(error::key_malformed);
    public_key k;
    std::memcpy(k.algorithm.data(), raw, 2);
    std::memcpy(k.key_id.data(), raw + 2, 8);
    std::memcpy(k.key.data(), raw + 10, 32);
    if (std::memcmp(k.algorithm.data(), "Ed", 2) != 0) return std::unexpected(error::key_algorithm);
    return k;
}

std::expected<public_key, error> parse_public_key_b64(std::string_view b64) {
    auto text = decode_base64(b64, error::key_not_base64);
    if (!text) return std::unexpected(text.error());
    return parse_public_key(*text);
}

std::expected<signature, error> parse_signature(std::string_view text) {
    ensure_sodium();
    auto lines = lines_of(text);
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
        return std::unexpected(error::signature_malformed);
    std::uint8_t raw[74];
    std::uint8_t global[64];
    if (!decode_exact(lines[1], raw) || !decode_exact(lines[3], global)) return std::unexpected(error::signature_malformed);
    signature s;
    std::memcpy(s.algorithm.data(), raw, 2);
    std::memcpy(s.key_id.data(), raw + 2, 8);
    std::memcpy(s.sig.data(), raw + 10, 64);
    std::memcpy(s.global_sig.data(), global, 64);
    s.trusted_comment = lines[2].substr(trusted_prefix.size());
    return s;
}

std::expected<signature, error> parse_signature_b64(std::string_view b64) {
    auto text = decode_base64(b64, error::signature_not_base64);
    if (!text) return std::unexpected(text.error());
    return parse_signature(*text);
}

std::expected<void, error> verify(const public_key& key, const signature& sig, std::span<const std::uint8_t> data) {
    ensure_sodium();
    bool prehashed = std::memcmp(sig.algorithm.data(), "ED", 2) == 0;
    bool legacy = std::memcmp(sig.algorithm.data(), "Ed", 2) == 0;
    if ((!prehashed && !legacy) || std::memcmp(key.algorithm.data(), "Ed", 2) != 0)
        return std::unexpected(error::signature_algorithm);
    if (sig.key_id != key.key_id) return std::unexpected(error::key_id_mismatch);

    int ok;
    if (prehashed) {
        // One pass over the archive; libsodium's BLAKE2b runs well above the
        // download speeds we expect, so no chunking of our own is needed.
        std::uint8_t digest[crypto_generichash_BYTES_MAX];
        crypto_generichash_state st;
        crypto_generichash_init(&st, nullptr, 0, sizeof digest);
        crypto_generichash_update(&st, data.data(), data.size());
        crypto_generichash_final(&st, digest, sizeof digest);
        ok = crypto_sign_verify_detached(sig.sig.data(), digest, sizeof digest, key.key.data());
    } else {
        ok = crypto_sign_verify_detached(sig.sig.data(), data.data(), data.size(), key.key.data());
    }
    if (ok != 0) return std::unexpected(error::signature_invalid);

    std::vector<std::uint8_t> global(sig.sig.begin(), sig.sig.end());
    global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_sig.data(), global.data(), global.size(), key.key.data()) != 0)
        return std::unexpected(error::trusted_comment_invalid);
    return {};
}

}  // namespace quavrix::update::minisign
