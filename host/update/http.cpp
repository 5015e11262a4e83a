#include "host/update/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>
#include <type_traits>

namespace quavrix::update {
namespace {

// libcurl is opened on the first request instead of being linked: it brings
// OpenSSL, GnuTLS, LDAP, SASL, SSH and RTMP, and loading them with their
// constructors cost every start about 10 ms before main, for an update check
// that runs only once the first chord is on screen.
struct curl_api {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    CURLcode (*easy_perform)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
};

std::expected<curl_api, std::string> open_curl() {
    // The soname of Debian's libcurl4 (OpenSSL); never closed.
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return std::unexpected(std::string("libcurl could not be loaded: ") + dlerror());
    curl_api api{};
    std::string missing;
    auto bind = [&](auto& fn, const char* symbol) {
        void* found = dlsym(lib, symbol);
        if (!found) missing = symbol;
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(found);
    };
    bind(api.global_init, "curl_global_init");
    bind(api.easy_init, "curl_easy_init");
    bind(api.easy_cleanup, "curl_easy_cleanup");
    bind(api.easy_setopt, "curl_easy_setopt");
    bind(api.easy_getinfo, "curl_easy_getinfo");
    bind(api.easy_perform, "curl_easy_perform");
    bind(api.easy_strerror, "curl_easy_strerror");
    bind(api.slist_append, "curl_slist_append");
    bind(api.slist_free_all, "curl_slist_free_all");
    if (!missing.empty()) return std::unexpected("libcurl could not be loaded: it has no " + missing);
    if (const CURLcode rc = api.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        return std::unexpected(std::string("libcurl could not start: ") + api.easy_strerror(rc));
    }
    return api;
}

// Opened once, by whichever request comes first.
const std::expected<curl_api, std::string>& curl_lib() {
    static const std::expected<curl_api, std::string> api = open_curl();
    return api;
}

struct transfer {
    const curl_api* api;
    const http_request* req;
    CURL* curl;
    http_response res;
    bool started = false;
    bool too_large = false;
};

bool is_2xx(const curl_api& api, CURL* curl) {
    long code = 0;
    api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    return code >= 200 && code <= 299;
}

// libcurl calls these from inside curl_easy_perform on our own thread; they
// must not throw, so any allocation failure aborts the transfer instead.
size_t on_body(char* data, size_t size, size_t n, void* user) noexcept {
    auto* t = static_cast<transfer*>(user);
    size_t len = size * n;
    try {
        const bool ok = is_2xx(*t->api, t->curl);
        // Checked before the bytes are kept: an endless body stops at the limit.
        if (ok && t->res.body.size() + len > t->req->max_body) {
            t->too_large = true;
            return 0;
        }
        t->res.body.append(data, len);
        if (ok) {
            if (!t->started) {
                t->started = true;
                curl_off_t cl = -1;
                t->api->easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
                if (cl >= 0 && static_cast<std::uint64_t>(cl) > t->req->max_body) {
                    t->too_large = true;
                    return 0;
                }
                if (t->req->on_start)
                    t->req->on_start(cl >= 0 ? std::optional<std::uint64_t>(cl) : std::nullopt);
            }
            if (t->req->on_chunk) t->req->on_chunk(len);
        }
    } catch (...) {
        return 0;
    }
    return len;
}

size_t on_header(char* data, size_t size, size_t n, void* user) noexcept {
    auto* t = static_cast<transfer*>(user);
    std::string_view line(data, size * n);
    // A new status line (after a redirect or 100 Continue) replaces the reason.
    if (line.starts_with("HTTP/")) {
        try {
            auto sp1 = line.find(' ');
            auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
            std::string_view reason = sp2 == std::string_view::npos ? std::string_view{} : line.substr(sp2 + 1);
            while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.remove_suffix(1);
            t->res.reason = reason;
        } catch (...) {
            return 0;
        }
    }
    return size * n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    auto* t = static_cast<transfer*>(user);
    return t->req->cancel && t->req->cancel->load() ? 1 : 0;
}

struct curl_deleter {
    void operator()(CURL* c) const { curl_lib()->easy_cleanup(c); }
};
struct slist_deleter {
    void operator()(curl_slist* l) const { curl_lib()->slist_free_all(l); }
};

}  // namespace

std::string standard_reason(long status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 408: return "Request Timeout";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

std::expected<http_response, std::string> http_get(const http_request& req) {
    const auto& lib = curl_lib();
    if (!lib) return std::unexpected(lib.error());
    const curl_api& api = *lib;

    std::unique_ptr<CURL, curl_deleter> curl(api.easy_init());
    if (!curl) return std::unexpected(std::string("could not start an HTTP request"));
    CURL* c = curl.get();
    std::unique_ptr<curl_slist, slist_deleter> headers(api.slist_append(nullptr, ("Accept: " + req.accept).c_str()));
    transfer t{&api, &req, c, {}};
    char errbuf[CURL_ERROR_SIZE] = {};

    api.easy_setopt(c, CURLOPT_URL, req.url.c_str());
    // Only HTTPS, redirects included: the manifest and archive must come over TLS.
    api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    api.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    api.easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!req.ca_file.empty()) api.easy_setopt(c, CURLOPT_CAINFO, req.ca_file.c_str());
    api.easy_setopt(c, CURLOPT_USERAGENT, req.user_agent.c_str());
    api.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    api.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    api.easy_setopt(c, CURLOPT_WRITEDATA, &t);
    api.easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    api.easy_setopt(c, CURLOPT_HEADERDATA, &t);
    api.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    api.easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    api.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    api.easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    // A server that stops sending must not hold the update dialog forever.
    api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, req.limits.connect_timeout_s);
    api.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, req.limits.low_speed_bytes);
    api.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, req.limits.low_speed_seconds);
    api.easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
    api.easy_setopt(c, CURLOPT_TCP_KEEPIDLE, req.limits.keepalive_idle_s);
    api.easy_setopt(c, CURLOPT_TCP_KEEPINTVL, req.limits.keepalive_interval_s);

    CURLcode rc = api.easy_perform(c);
    if (t.too_large) return std::unexpected(req.too_large);
    if (rc != CURLE_OK) {
        std::string msg = errbuf[0] ? errbuf : api.easy_strerror(rc);
        return std::unexpected("request to " + req.url + " failed: " + msg);
    }
    api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.res.status);
    if (t.res.reason.empty()) t.res.reason = standard_reason(t.res.status);
    if (is_2xx(api, c) && !t.started) {
        // An empty body still announces its start, so "Finished" never comes alone.
        t.started = true;
        if (req.on_start) {
            curl_off_t cl = -1;
            api.easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
            req.on_start(cl >= 0 ? std::optional<std::uint64_t>(cl) : std::nullopt);
        }
    }
    return std::move(t.res);
}

}  // namespace quavrix::update
