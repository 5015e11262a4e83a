#pragma once
// What a release's signature vouches for beyond its bytes. scripts/package
// signs the trusted comment "Quavrix <version> <platform> (<archive name>)";
// checking it against the manifest's offer stops an old signed archive from
// being offered as a new version (a downgrade the prompt would then offer at
// every start) and another platform's archive from being offered here. Pure.
#include "host/update/semver.h"

#include <expected>
#include <string>
#include <string_view>

namespace quavrix::update {

std::expected<void, std::string> check_release_claim(std::string_view trusted_comment, const semver& offered,
                                                     std::string_view platform);

}  // namespace quavrix::update
