#include "host/shell/asset_bundle.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace quavrix::shell {

namespace {
constexpr std::size_t work_size = 4096;
using decoder_ptr = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;
}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const unsigned char> stored) {
    decoder_ptr decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;

    std::vector<std::uint8_t> out;
    out.reserve(stored.size());
    std::array<std::uint8_t, work_size> in_buf{};
    std::array<std::uint8_t, work_size> out_buf{};
    std::size_t consumed = 0;
    BrotliDecoderResult state = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
    std::size_t avail_in = 0;
    const std::uint8_t* next_in = in_buf.data();

    while (true) {
        if (state == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
            if (consumed == stored.size()) return std::nullopt;  // truncated stream
            const std::size_t n = std::min(work_size, stored.size() - consumed);
            std::copy_n(stored.data() + consumed, n, in_buf.data());
            consumed += n;
            avail_in = n;
            next_in = in_buf.data();
        }
        std::size_t avail_out = out_buf.size();
        std::uint8_t* next_out = out_buf.data();
        state = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.insert(out.end(), out_buf.data(), next_out);
        if (state == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
        if (state == BROTLI_DECODER_RESULT_SUCCESS) {
            // Trailing bytes after a complete stream mean the entry is not what we stored.
            if (avail_in != 0 || consumed != stored.size()) return std::nullopt;
            return out;
        }
    }
}

std::optional<std::vector<std::uint8_t>> asset_bundle::lookup(std::string_view key) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                               [](const bundle_entry& e, std::string_view k) { return e.key < k; });
    if (it == m_entries.end() || it->key != key || it->data == nullptr) return std::nullopt;
    return brotli_decode({it->data, it->size});
}

std::vector<std::string_view> asset_bundle::keys() const {
    std::vector<std::string_view> out;
    for (const auto& e : m_entries) {
        if (e.data != nullptr) out.push_back(e.key);
    }
    return out;
}

}  // namespace quavrix::shell
