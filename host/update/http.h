#pragma once
// One HTTPS GET with libcurl, the whole body kept in memory. Edge module.
#include "host/update/check.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace quavrix::update {

struct http_request {
    std::string url;
    std::string accept;
    std::string user_agent;
    std::string ca_file;  // empty: the system CA store
    // Called for a 2xx answer only: once before the first chunk (Content-Length
    // or nullopt), then for every chunk.
    std::function<void(std::optional<std::uint64_t>)> on_start;
    std::function<void(std::size_t)> on_chunk;
    const std::atomic<bool>* cancel = nullptr;  // set: abort the transfer
};

// Fails only when no HTTP answer arrived (connection, TLS, cancel, truncated
// body); any status is an answer.
std::expected<http_response, std::string> http_get(const http_request& req);

// "Not Found" for 404; HTTP/2 answers carry no reason phrase of their own.
std::string standard_reason(long status);

}  // namespace quavrix::update
