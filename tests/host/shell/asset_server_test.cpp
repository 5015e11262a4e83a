/*
 * Checks how serve_asset turns a request path into a bundle entry: percent escapes are decoded,
 * "/" and extensionless paths resolve to an .html file or a folder's index.html, the content type
 * comes from the bytes before the extension, and anything else, traversal included, falls back to
 * /index.html with one log line. It also checks that the bundle's lookup decodes Brotli entries
 * and treats undecodable ones as missing, and that request_path keeps only a URI's still-encoded
 * path.
 */
#include "host/shell/asset_server.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace quavrix::generated {
shell::asset_bundle fixture_bundle();
}

namespace quavrix::shell {
namespace {

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(asset_server, serves_paths_from_the_bundle_only) {
    struct row {
        std::string_view request;
        std::string_view served;
        std::string_view type;
        bool logs_fallback;
    };
    // Traversal is refused even where it would name a real key, as "/sub/../main.js" shows, and so
    // are a bad escape and an encoded NUL.
    const row rows[] = {
        {"/", "/index.html", "text/html", false},
        {"", "/index.html", "text/html", false},
        {"/index", "/index.html", "text/html", false},
        {"/about", "/about.html", "text/html", false},
        {"/sub", "/sub/index.html", "text/html", false},
        {"/main.js", "/main.js", "text/javascript", false},
        {"/logo-pianist.png", "/logo-pianist.png", "image/png", false},
        {"/photo.bin", "/photo.bin", "image/png", false},  // PNG bytes win over the extension
        {"/assets/a%20b.css", "/assets/a b.css", "text/css", false},
        {"/%6Dain.js", "/main.js", "text/javascript", false},
        {"//main.js", "/index.html", "text/html", true},  // only one leading "/" is removed
        {"/nowhere.js", "/index.html", "text/html", true},
        {"/../index.html", "/index.html", "text/html", true},
        {"/../../../../etc/passwd", "/index.html", "text/html", true},
        {"/%2e%2e/%2e%2e/etc/passwd", "/index.html", "text/html", true},
        {"/sub/../main.js", "/index.html", "text/html", true},
        {"/%zz", "/index.html", "text/html", true},
        {"/main.js%00.png", "/index.html", "text/html", true},
    };
    const asset_bundle bundle = generated::fixture_bundle();
    for (const auto& r : rows) {
        std::vector<std::string> logs;
        auto served = serve_asset(bundle, r.request, [&](const std::string& line) { logs.push_back(line); });
        ASSERT_TRUE(served) << r.request;
        EXPECT_EQ(served->served_key, r.served) << r.request;
        EXPECT_EQ(served->content_type, r.type) << r.request;
        // A direct hit logs nothing and each fallback logs exactly once.
        EXPECT_EQ(logs.size(), r.logs_fallback ? 1u : 0u) << r.request;
    }
}

TEST(asset_server, logs_the_fallback_and_fails_only_without_index) {
    std::string log;
    auto served = serve_asset(generated::fixture_bundle(), "/a%20missing", [&](const std::string& l) { log = l; });
    ASSERT_TRUE(served);
    // The log line names the decoded key without its leading slash.
    EXPECT_EQ(log, "Asset `a missing` not found; fallback to index.html");
    EXPECT_EQ(text_of(served->body).substr(0, 15), "<!doctype html>");

    // An empty bundle has no index.html to fall back on, so only here does serving fail.
    auto missing = serve_asset(asset_bundle{}, "/x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "asset not found: x");
}

// Compresses at quality 5 into a buffer sized for the worst case plus slack; the encoder writes
// the used length back into size, which then trims the buffer.
std::vector<unsigned char> brotli(std::string_view text) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

TEST(asset_bundle, undecodable_entries_count_as_missing) {
    const std::string big(20000, 'q');  // spans several 4 KiB work buffers
    const auto index = brotli("<p>index</p>");
    const auto large = brotli(big);
    auto truncated = large;
    // Half a stream ends mid-stream, and below one extra byte after a complete stream is rejected
    // as well.
    truncated.resize(truncated.size() / 2);
    auto trailing = brotli("ok");
    trailing.push_back(0);
    const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff};
    // Each entry is key, compressed bytes, their length and the decoded size, listed in key order
    // like the generated table.
    const bundle_entry entries[] = {
        {"/big.txt", large.data(), large.size(), big.size()},
        {"/garbage.js", garbage, sizeof garbage, 10},
        {"/index.html", index.data(), index.size(), 12},
        {"/trailing.js", trailing.data(), trailing.size(), 2},
        {"/truncated.txt", truncated.data(), truncated.size(), big.size()},
    };
    const asset_bundle bundle{entries};

    EXPECT_EQ(text_of(*bundle.lookup("/big.txt")), big);
    // Keys match exactly, so a key without its leading slash or an empty key is absent too.
    for (std::string_view key : {"/garbage.js", "/truncated.txt", "/trailing.js", "/nope", "big.txt", ""}) {
        EXPECT_FALSE(bundle.lookup(key)) << key;
    }
    // An undecodable entry is served like a missing one, through the index fallback.
    auto served = serve_asset(bundle, "/garbage.js");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->served_key, "/index.html");
}

TEST(asset_bundle, generated_table_is_sorted_and_complete) {
    const auto keys = generated::fixture_bundle().keys();
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(keys, (std::vector<std::string_view>{"/about.html", "/assets/a b.css", "/index.html",
                                                   "/logo-pianist.png", "/main.js", "/photo.bin",
                                                   "/sub/index.html"}));
}

TEST(asset_server, request_path_keeps_only_the_encoded_path) {
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"quavrix://localhost/", "/"},
        {"quavrix://localhost", ""},
        {"quavrix://localhost/a%20b.js?x=1#frag", "/a%20b.js"},
        {"quavrix://localhost/dir/index.html#top", "/dir/index.html"},
    };
    // Scheme, host, query and fragment are dropped while escapes stay for serve_asset to decode; a
    // URI with no path gives the empty path, which is served as /index.html.
    for (const auto& [uri, path] : rows) EXPECT_EQ(request_path(uri), path) << uri;
}

}  // namespace
}  // namespace quavrix::shell
