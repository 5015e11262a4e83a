#include "host/update/updater.h"

#include "host/update/bundle_path.h"
#include "host/update/check.h"
#include "host/update/http.h"
#include "host/update/install_dirs.h"
#include "host/update/minisign.h"
#include "host/update/platform.h"
#include "host/update/release_claim.h"
#include "host/update/updater_testing.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <sys/statvfs.h>
#include <thread>

namespace quavrix::update {
namespace {

using json = nlohmann::json;

constexpr const char* user_agent_name = "quavrix-updater/1.0";

// A release is a few megabytes. The whole archive is held in memory before it
// is verified, so a server must never make a client hold more than this.
constexpr std::uint64_t archive_size_limit = 256ull * 1024 * 1024;

// Bytes free for an unprivileged user on the filesystem holding `p` (max when unknown).
std::uint64_t free_bytes(const std::filesystem::path& p) {
    struct statvfs st;
    if (::statvfs(p.c_str(), &st) != 0) return UINT64_MAX;
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

void log_line(const std::string& text) { std::fprintf(stderr, "quavrix updater: %s\n", text.c_str()); }

// Callbacks belong to the caller; whatever they throw must not end a worker thread.
template <class F, class... A>
void call_safely(const F& f, A&&... args) noexcept {
    if (!f) return;
    try {
        f(std::forward<A>(args)...);
    } catch (const std::exception& e) {
        log_line(std::string("a callback threw: ") + e.what());
    } catch (...) {
        log_line("a callback threw");
    }
}

struct pending_update {
    offer release;
    std::filesystem::path bundle;
    bool busy = false;
};

class updater_impl final : public updater {
public:
    updater_impl(updater_config config, semver current, minisign::public_key key, install_hooks hooks,
                 transfer_limits limits)
        : m_config(std::move(config)), m_current(std::move(current)), m_key(key), m_hooks(std::move(hooks)),
          m_limits(limits),
          m_user_agent(std::string(user_agent_name) + " (Quavrix " + m_config.current_version + ")") {}

    ~updater_impl() override {
        m_stopping = true;  // aborts transfers in flight
        std::lock_guard lock(m_threads_mutex);
        for (auto& w : m_workers) {
            if (w.thread.get_id() == std::this_thread::get_id()) w.thread.detach();
            else if (w.thread.joinable()) w.thread.join();
        }
    }

    void check(done_fn done) override {
        spawn(std::move(done), [this] { return run_check(); });
    }

    void download_and_install(std::uint64_t rid, progress_fn progress, done_fn done) override {
        spawn(std::move(done), [this, rid, progress = std::move(progress)] { return run_install(rid, progress); });
    }

private:
    struct worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    // Runs `work` on a new thread and hands its result to `done` there; an
    // exception from `work` (allocation, JSON) becomes an error result.
    template <class F>
    void spawn(done_fn done, F work) {
        auto body = [done = std::move(done), work = std::move(work)] {
            result r;
            try {
                r = work();
            } catch (const std::exception& e) {
                r = std::unexpected(std::string("updater failure: ") + e.what());
            } catch (...) {
                r = std::unexpected(std::string("updater failure"));
            }
            call_safely(done, std::move(r));
        };
        std::lock_guard lock(m_threads_mutex);
        std::erase_if(m_workers, [](worker& w) {
            if (!w.finished->load()) return false;
            w.thread.join();
            return true;
        });
        auto finished = std::make_shared<std::atomic<bool>>(false);
        m_workers.push_back({std::thread([body = std::move(body), finished] {
                                 body();
                                 finished->store(true);
                             }),
                             finished});
    }

    std::expected<http_response, std::string> get(const std::string& url, const char* accept,
                                                  const progress_fn* progress, std::uint64_t max_body,
                                                  std::string too_large) {
        http_request req{url, accept, m_user_agent, m_config.ca_file, {}, {}, &m_stopping, m_limits, max_body,
                         std::move(too_large)};
        if (progress) {
            req.on_start = [progress](std::optional<std::uint64_t> length) {
                call_safely(*progress, json{{"event", "Started"},
                                            {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
            };
            req.on_chunk = [progress](std::size_t n) {
                call_safely(*progress, json{{"event", "Progress"}, {"data", {{"chunkLength", n}}}});
            };
        }
        return http_get(req);
    }

    result run_check() {
        auto fetched = fetch_manifest(
            m_config.endpoints,
            [this](const std::string& url) {
                return get(url, "application/json", nullptr, manifest_size_limit,
                           "the release manifest is larger than " + std::to_string(manifest_size_limit) + " bytes");
            },
            log_line);
        if (!fetched) return std::unexpected(fetched.error());
        if (!*fetched) return json(nullptr);
        auto found = evaluate(std::move(**fetched), m_current, platform_keys);
        if (!found) return std::unexpected(found.error());
        if (!*found) return json(nullptr);
        // The install would swap out and delete this folder: only ever our own bundle.
        if (auto ok = check_bundle_path(m_config.bundle_path, not_a_bundle); !ok) return std::unexpected(ok.error());

        std::lock_guard lock(m_pending_mutex);
        std::uint64_t rid = m_next_rid++;
        auto record = update_record(rid, m_config.current_version, **found);
        m_pending.emplace(rid, pending_update{std::move(**found), m_config.bundle_path});
        return record;
    }

    result run_install(std::uint64_t rid, const progress_fn& progress) {
        platform_entry entry;
        semver version;
        std::filesystem::path bundle;
        {
            std::lock_guard lock(m_pending_mutex);
            auto it = m_pending.find(rid);
            if (it == m_pending.end()) return std::unexpected("no pending update with handle " + std::to_string(rid));
            if (it->second.busy) return std::unexpected(std::string("this update is already being installed"));
            it->second.busy = true;
            entry = it->second.release.entry;
            version = it->second.release.version;
            bundle = it->second.bundle;
        }
        result outcome;
        try {
            outcome = download_verify_install(entry, version, bundle, progress);
        } catch (const std::exception& e) {
            // Caught here, not in spawn, so the update stays retryable.
            outcome = std::unexpected(std::string("updater failure: ") + e.what());
        }
        std::lock_guard lock(m_pending_mutex);
        // A failed attempt keeps the pending update so the page can retry it.
        if (outcome) m_pending.erase(rid);
        else if (auto it = m_pending.find(rid); it != m_pending.end()) it->second.busy = false;
        return outcome;
    }

    result download_verify_install(const platform_entry& entry, const semver& version,
                                   const std::filesystem::path& bundle, const progress_fn& progress) {
        // Bounded by the hard limit, the size the manifest announces and the
        // space left where the archive will be unpacked.
        std::uint64_t limit = std::min({archive_size_limit, entry.size.value_or(UINT64_MAX),
                                        free_bytes(system_temp_dir(m_hooks.temp_dir)), free_bytes(bundle.parent_path())});
        auto res = get(entry.url, "application/octet-stream", &progress, limit,
                       "the update is larger than " + std::to_string(limit) +
                           " bytes (the announced size, the limit or the free disk space)");
        if (!res) return std::unexpected(res.error());
        // No reason over HTTP/2 or for an unknown status: then no space after the code either.
        if (res->status < 200 || res->status > 299)
            return std::unexpected("Download request failed with status: " + std::to_string(res->status) +
                                   (res->reason.empty() ? "" : " " + res->reason));
        call_safely(progress, json{{"event", "Finished"}});

        auto sig = minisign::parse_signature_b64(entry.signature);
        if (!sig) return std::unexpected(minisign::describe(sig.error()));
        std::span<const std::uint8_t> archive(reinterpret_cast<const std::uint8_t*>(res->body.data()), res->body.size());
        if (auto ok = minisign::verify(m_key, *sig, archive); !ok) return std::unexpected(minisign::describe(ok.error()));
        if (auto ok = check_release_claim(sig->trusted_comment, version, platform_keys[1]); !ok)
            return std::unexpected(ok.error());

        if (auto ok = install_bundle(archive, bundle, m_hooks); !ok) return std::unexpected(ok.error());
        return json(nullptr);
    }

    const updater_config m_config;
    const semver m_current;
    const minisign::public_key m_key;
    const install_hooks m_hooks;
    const transfer_limits m_limits;
    const std::string m_user_agent;
    std::atomic<bool> m_stopping{false};

    std::mutex m_pending_mutex;
    std::map<std::uint64_t, pending_update> m_pending;
    std::uint64_t m_next_rid = 1;

    std::mutex m_threads_mutex;
    std::vector<worker> m_workers;
};

}  // namespace

bool is_https_url(std::string_view url) {
    // Schemes are case-insensitive (RFC 3986); a host must follow.
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
}

std::expected<std::unique_ptr<updater>, std::string> create_with_hooks(updater_config config, install_hooks hooks,
                                                                       transfer_limits limits) {
    if (config.endpoints.empty()) return std::unexpected(std::string("updater: no update endpoint configured"));
    for (const auto& url : config.endpoints)
        if (!is_https_url(url)) return std::unexpected("updater: update endpoint is not https: " + url);
    auto key = minisign::parse_public_key_b64(config.public_key_b64);
    if (!key) return std::unexpected("updater: " + minisign::describe(key.error()));
    auto current = parse_semver(config.current_version);
    if (!current) return std::unexpected("updater: invalid application version '" + config.current_version + "': " + current.error());
    // An install killed half-way is finished off here, before anything else can
    // start one: this is the first updater code of every start.
    recover_interrupted_install(config.bundle_path, system_temp_dir(hooks.temp_dir));
    return std::make_unique<updater_impl>(std::move(config), std::move(*current), *key, std::move(hooks), limits);
}

std::expected<std::unique_ptr<updater>, std::string> updater::create(updater_config config) {
    return create_with_hooks(std::move(config), install_hooks{});
}

}  // namespace quavrix::update
