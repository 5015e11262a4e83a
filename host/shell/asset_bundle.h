#pragma once
// The page bundle compiled into the executable: Brotli-compressed files keyed
// by "/" + path. Lookups decode on every call and share no mutable state, so
// they may run on any thread at once.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quavrix::shell {

struct bundle_entry {
    std::string_view key;  // "/index.html"
    const unsigned char* data;
    std::size_t size;          // stored (compressed) bytes
    std::size_t decoded_size;  // informational; the decoder does not trust it
};

class asset_bundle {
public:
    // Entries must be sorted by key (the generator emits them so).
    explicit asset_bundle(std::span<const bundle_entry> entries = {}) : m_entries(entries) {}

    // Decoded bytes, or nothing for an unknown key or data that does not decode.
    std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;
    std::vector<std::string_view> keys() const;

private:
    std::span<const bundle_entry> m_entries;
};

// Brotli-decodes with 4 KiB input and output work buffers; nothing on error.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const unsigned char> stored);

}  // namespace quavrix::shell
