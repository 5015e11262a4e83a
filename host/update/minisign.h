#pragma once
// Minisign public keys and signatures: parsing and verification on libsodium.
// No I/O; nothing here allocates beyond the parsed comment text.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace quavrix::update::minisign {

enum class error {
    key_not_base64,
    key_malformed,
    key_algorithm,
    signature_not_base64,
    signature_malformed,
    signature_algorithm,
    key_id_mismatch,
    signature_invalid,
    trusted_comment_invalid,
};
std::string describe(error e);

// Wire layout of the decoded key line: "Ed" || key id || Ed25519 public key.
struct public_key {
    std::array<std::uint8_t, 2> algorithm;
    std::array<std::uint8_t, 8> key_id;
    std::array<std::uint8_t, 32> key;
};

// Wire layout of the decoded signature line, plus the trusted comment and the
// global signature that binds it: "Ed" (legacy) or "ED" (pre-hashed).
struct signature {
    std::array<std::uint8_t, 2> algorithm;
    std::array<std::uint8_t, 8> key_id;
    std::array<std::uint8_t, 64> sig;
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_sig;
};

// `text` is a public-key file: untrusted comment line, then the base64 key line.
std::expected<public_key, error> parse_public_key(std::string_view text);
// The updater's configured form: the base64 of that file's text.
std::expected<public_key, error> parse_public_key_b64(std::string_view b64);

// `text` is a .minisig file: untrusted comment, signature, trusted comment, global signature.
std::expected<signature, error> parse_signature(std::string_view text);
std::expected<signature, error> parse_signature_b64(std::string_view b64);

// Checks in a fixed order: algorithm, key id, the signature over the data (or
// its BLAKE2b-512 digest), then the global signature over sig || trusted comment.
std::expected<void, error> verify(const public_key& key, const signature& sig, std::span<const std::uint8_t> data);

// Plain base64 (RFC 4648, padded), as minisign writes it.
std::expected<std::string, error> decode_base64(std::string_view b64, error on_error);

}  // namespace quavrix::update::minisign
