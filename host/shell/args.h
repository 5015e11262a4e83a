#pragma once
// Declared-argument decoding for page commands. Failures carry the texts the
// page sees: "command {cmd} missing required key {key}" and
// "invalid args `{key}` for command `{cmd}`: {decoder message}".
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quavrix::shell {

// Accepts only a JSON integer in [0, 2^64); "0", -1, 1.5, 2^64, true, null,
// arrays and objects are refused.
std::expected<std::uint64_t, std::string> require_u64(const nlohmann::json& args, std::string_view command,
                                                      std::string_view key);

std::expected<std::string, std::string> require_string(const nlohmann::json& args, std::string_view command,
                                                       std::string_view key);

// Describes a JSON value the way the decoder messages do: `string "0"`,
// `integer -1`, `floating point 1.5`, `boolean true`, `null`, `sequence`, `map`.
std::string describe_json(const nlohmann::json& value);

}  // namespace quavrix::shell
