#include "host/update/release_claim.h"

namespace quavrix::update {

namespace {

std::string_view next_word(std::string_view& text) {
    while (text.starts_with(' ')) text.remove_prefix(1);
    auto end = text.find(' ');
    std::string_view word = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end);
    return word;
}

}  // namespace

std::expected<void, std::string> check_release_claim(std::string_view trusted_comment, const semver& offered,
                                                     std::string_view platform) {
    std::string_view rest = trusted_comment;
    const std::string_view product = next_word(rest), version = next_word(rest), signed_for = next_word(rest);
    auto claimed = parse_semver(version);
    if (product != "Quavrix" || !claimed || signed_for.empty())
        return std::unexpected("the signature does not name a release (trusted comment: " + std::string(trusted_comment) + ")");
    if (compare(*claimed, offered) != 0 || signed_for != platform)
        return std::unexpected("the signed release is " + claimed->to_string() + " for " + std::string(signed_for) +
                               ", but the manifest offers " + offered.to_string() + " for " + std::string(platform));
    return {};
}

}  // namespace quavrix::update
