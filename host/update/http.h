#pragma once
// One HTTPS GET with libcurl, the whole body kept in memory. Edge module.
#include "host/update/check.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace quavrix::update {

// When a transfer counts as stalled. No overall time limit: a slow but moving
// download of a large release must finish. Tests shorten the figures.
struct transfer_limits {
    long connect_timeout_s = 30;
    long low_speed_bytes = 1024;  // below this many bytes per second ...
    long low_speed_seconds = 30;  // ... for this long, the transfer fails
    long keepalive_idle_s = 30;   // TCP keepalive probes on a silent connection
    long keepalive_interval_s = 15;
};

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
    transfer_limits limits;
    // A 2xx body larger than this (announced or as it streams) fails the
    // request with `too_large` as its error, before more arrives.
    std::uint64_t max_body = UINT64_MAX;
    std::string too_large = "the answer is too large";
};

// Fails only when no HTTP answer arrived (connection, TLS, cancel, truncated
// body); any status is an answer.
std::expected<http_response, std::string> http_get(const http_request& req);

// "Not Found" for 404; HTTP/2 answers carry no reason phrase of their own.
std::string standard_reason(long status);

}  // namespace quavrix::update
