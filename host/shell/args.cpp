#include "host/shell/args.h"

namespace quavrix::shell {

namespace {

std::string missing(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid(std::string_view command, std::string_view key, const std::string& why) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + why;
}

const nlohmann::json* find_key(const nlohmann::json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

}  // namespace

std::string describe_json(const nlohmann::json& value) {
    using t = nlohmann::json::value_t;
    switch (value.type()) {
    case t::string: return "string " + value.dump(-1, ' ', true);
    case t::number_integer: return "integer `" + value.dump() + "`";
    case t::number_unsigned: return "integer `" + value.dump() + "`";
    case t::number_float: return "floating point `" + value.dump() + "`";
    case t::boolean: return "boolean `" + value.dump() + "`";
    case t::null: return "null";
    case t::array: return "sequence";
    case t::object: return "map";
    default: return "unsupported value";
    }
}

std::expected<std::uint64_t, std::string> require_u64(const nlohmann::json& args, std::string_view command,
                                                      std::string_view key) {
    const nlohmann::json* value = find_key(args, key);
    if (value == nullptr) return std::unexpected(missing(command, key));
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer()) {
        const auto n = value->get<std::int64_t>();
        if (n >= 0) return static_cast<std::uint64_t>(n);
        return std::unexpected(invalid(command, key, "invalid value: " + describe_json(*value) + ", expected u64"));
    }
    return std::unexpected(invalid(command, key, "invalid type: " + describe_json(*value) + ", expected u64"));
}

std::expected<std::string, std::string> require_string(const nlohmann::json& args, std::string_view command,
                                                       std::string_view key) {
    const nlohmann::json* value = find_key(args, key);
    if (value == nullptr) return std::unexpected(missing(command, key));
    if (value->is_string()) return value->get<std::string>();
    return std::unexpected(
        invalid(command, key, "invalid type: " + describe_json(*value) + ", expected a string"));
}

}  // namespace quavrix::shell
