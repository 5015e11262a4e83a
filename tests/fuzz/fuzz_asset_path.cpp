// Request paths on the app-private origin: whatever the path, the answer is a
// file of the bundle (never anything else) or the one "asset not found" error.
#include "host/shell/asset_server.h"

#include <brotli/encode.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct stored {
    std::string key;
    std::vector<unsigned char> data;
};

std::vector<unsigned char> compress(const std::string& text) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

const quavrix::shell::asset_bundle& bundle() {
    static const std::vector<stored> files = [] {
        std::vector<stored> f;
        for (const char* key : {"/a/index.html", "/app.js", "/docs.html", "/index.html", "/logo-pianist.png"}) {
            f.push_back({key, compress(std::string("content of ") + key)});
        }
        f.push_back({"/zz-broken.js", {0xff, 0xfe, 0x00, 0x12}});  // does not decode
        return f;
    }();
    static const std::vector<quavrix::shell::bundle_entry> entries = [] {
        std::vector<quavrix::shell::bundle_entry> e;
        for (const auto& f : files) e.push_back({f.key, f.data.data(), f.data.size(), 0});
        return e;
    }();
    static const quavrix::shell::asset_bundle b(entries);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    (void)quavrix::shell::request_path(raw);
    auto response = quavrix::shell::serve_asset(bundle(), raw);
    if (!response) std::abort();  // index.html exists, so every path is answered
    const auto keys = bundle().keys();
    bool known = false;
    for (auto k : keys) known = known || k == response->served_key || k == "/" + response->served_key;
    if (!known) std::abort();
    if (response->served_key.find("zz-broken") != std::string::npos) std::abort();
    return 0;
}
