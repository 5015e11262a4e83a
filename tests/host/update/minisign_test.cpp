#include "host/update/minisign.h"

#include "tests/host/update/support.h"

#include <gtest/gtest.h>

namespace quavrix::update {
namespace {

using namespace testing;
namespace ms = minisign;

// One key pair and two signatures per run, made by the minisign CLI itself.
class Minisign : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_signer = new signer();
        s_other = new signer();
    }
    static void TearDownTestSuite() {
        delete s_signer;
        delete s_other;
    }
    static inline signer* s_signer = nullptr;
    static inline signer* s_other = nullptr;

    static std::expected<void, ms::error> check(const std::string& key_b64, const std::string& sig_text,
                                                const std::string& data) {
        auto key = ms::parse_public_key_b64(key_b64);
        if (!key) return std::unexpected(key.error());
        auto sig = ms::parse_signature_b64(base64(sig_text));
        if (!sig) return std::unexpected(sig.error());
        return ms::verify(*key, *sig, bytes(data));
    }
};

template <class T>
std::expected<void, ms::error> drop(const std::expected<T, ms::error>& e) {
    if (e) return {};
    return std::unexpected(e.error());
}

std::string replace_line(std::string text, int index, const std::string& line) {
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    auto end = text.find('\n', start);
    return text.replace(start, end - start, line);
}

std::string line_of(const std::string& text, int index) {
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

TEST_F(Minisign, VerifiesBothVariantsAndRefusesTampering) {
    const std::string data = release_archive("9.9.9");
    const std::string prehashed = s_signer->sign(data, false, "timestamp:1\tfile:Quavrix.tar.gz");
    const std::string legacy = s_signer->sign(data, true);
    ASSERT_EQ(ms::parse_signature(prehashed)->algorithm[1], 'D');
    ASSERT_EQ(ms::parse_signature(legacy)->algorithm[1], 'd');

    std::string tampered = data;
    tampered[tampered.size() / 2] ^= 1;
    const std::string other_comment = replace_line(prehashed, 2, "trusted comment: timestamp:2\tfile:Quavrix.tar.gz");
    // Same key id, signature bytes from another signature: the signature check must catch it.
    const std::string other_sig_same_id = replace_line(prehashed, 1, line_of(s_signer->sign("other data"), 1));
    struct row {
        const char* what;
        std::string key, sig, data;
        std::optional<ms::error> expect;  // nullopt: verifies
    };
    const row rows[] = {
        {"pre-hashed", s_signer->public_key_b64, prehashed, data, std::nullopt},
        {"legacy", s_signer->public_key_b64, legacy, data, std::nullopt},
        {"empty data", s_signer->public_key_b64, s_signer->sign(""), "", std::nullopt},
        {"wrong key id", s_other->public_key_b64, prehashed, data, ms::error::key_id_mismatch},
        {"tampered archive", s_signer->public_key_b64, prehashed, tampered, ms::error::signature_invalid},
        {"tampered archive, legacy", s_signer->public_key_b64, legacy, tampered, ms::error::signature_invalid},
        {"signature of other data", s_signer->public_key_b64, other_sig_same_id, data, ms::error::signature_invalid},
        {"tampered trusted comment", s_signer->public_key_b64, other_comment, data, ms::error::trusted_comment_invalid},
    };
    for (const auto& r : rows) {
        auto got = check(r.key, r.sig, r.data);
        if (!r.expect) EXPECT_TRUE(got) << r.what << ": " << ms::describe(got.error());
        else {
            ASSERT_FALSE(got) << r.what;
            EXPECT_EQ(got.error(), *r.expect) << r.what << ": " << ms::describe(got.error());
        }
    }
}

TEST_F(Minisign, RefusesMalformedKeysAndSignatures) {
    const std::string key_text = read_file(s_signer->dir.path / "k.pub");
    const std::string sig = s_signer->sign("x");
    struct row {
        const char* what;
        std::expected<void, ms::error> got;
        ms::error expect;
    };
    auto key_b64 = [](const std::string& t) { return drop(ms::parse_public_key_b64(base64(t))); };
    auto sig_text = [](const std::string& t) { return drop(ms::parse_signature(t)); };
    std::string bad_alg_key = key_text;
    {
        // Re-encode the key line with algorithm "XX".
        auto raw = *ms::decode_base64(line_of(key_text, 1), ms::error::key_malformed);
        raw[0] = 'X';
        raw[1] = 'X';
        bad_alg_key = replace_line(key_text, 1, base64(raw));
    }
    std::string bad_alg_sig = sig;
    {
        auto raw = *ms::decode_base64(line_of(sig, 1), ms::error::signature_malformed);
        raw[1] = 'x';
        bad_alg_sig = replace_line(sig, 1, base64(raw));
    }
    const row rows[] = {
        {"garbled key base64", drop(ms::parse_public_key_b64("not base64!!")), ms::error::key_not_base64},
        {"key without comment", key_b64(line_of(key_text, 1) + "\n"), ms::error::key_malformed},
        {"key line garbled", key_b64(replace_line(key_text, 1, "RWQ@@@")), ms::error::key_malformed},
        {"key line short", key_b64(replace_line(key_text, 1, line_of(key_text, 1).substr(0, 40))), ms::error::key_malformed},
        {"key algorithm", key_b64(bad_alg_key), ms::error::key_algorithm},
        {"garbled signature base64", drop(ms::parse_signature_b64("%%%")), ms::error::signature_not_base64},
        {"signature garbled line", sig_text(replace_line(sig, 1, "RUR!!!")), ms::error::signature_malformed},
        {"global signature garbled", sig_text(replace_line(sig, 3, "AAAA")), ms::error::signature_malformed},
        {"three lines", sig_text(sig.substr(0, sig.rfind('\n', sig.size() - 2) + 1)), ms::error::signature_malformed},
        {"no trusted prefix", sig_text(replace_line(sig, 2, "comment: x")), ms::error::signature_malformed},
    };
    for (const auto& r : rows) {
        ASSERT_FALSE(r.got) << r.what;
        EXPECT_EQ(r.got.error(), r.expect) << r.what;
    }
    auto key = ms::parse_public_key(key_text);
    auto alg = ms::parse_signature(bad_alg_sig);
    ASSERT_TRUE(key && alg);
    EXPECT_EQ(ms::verify(*key, *alg, bytes("x")).error(), ms::error::signature_algorithm);
    // CRLF line ends are tolerated.
    std::string crlf;
    for (char c : sig) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(ms::verify(*key, *ms::parse_signature(crlf), bytes("x")));
}

}  // namespace
}  // namespace quavrix::update
