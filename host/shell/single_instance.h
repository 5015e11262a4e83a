#pragma once
// One running window per data folder. WebKit cannot share one IndexedDB
// folder between two of its network processes, so a second launch on the
// same folder hands over to the first (which presents its window) instead of
// opening a window of its own. The session bus does this where there is
// one; this works without it: the first instance holds an exclusive lock on
// a file in the data folder for its whole life (the kernel drops it when the
// process ends, however it ends) and listens on a Unix socket; a later launch
// that cannot take the lock asks through the socket and exits.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quavrix::shell {

// The longest path a Unix socket address holds (sun_path, with its NUL).
inline constexpr std::size_t socket_path_limit = 107;

// Beside the lock in the data folder, so that every launch on that folder
// finds it whatever its environment; where that path is too long for a
// socket address, in the runtime folder under a name made from the
// identifier and the data folder.
std::filesystem::path instance_socket_path(const std::filesystem::path& data_dir,
                                           const std::filesystem::path& runtime_dir, std::string_view identifier);

// The primary instance's hold on its data folder. Destroying it stops the
// listening, removes the socket and releases the lock, in that order, so a
// process started afterwards (a relaunch) can take over at once.
class instance_guard {
public:
    instance_guard(int lock_fd, std::filesystem::path socket);
    ~instance_guard();
    instance_guard(const instance_guard&) = delete;
    instance_guard& operator=(const instance_guard&) = delete;
    // Answers later launches on the main loop: on_present gets the launch's
    // activation token ("" if it had none).
    void listen(std::function<void(const std::string&)> on_present);

private:
    struct listener;
    int m_lock_fd;
    std::filesystem::path m_socket;
    std::unique_ptr<listener> m_listener;
};

struct instance_claim {
    enum class outcome {
        primary,      // this process owns the data folder: guard is set
        handed_over,  // the running instance presented its window
        unguarded,    // the folder cannot be locked: start without (detail says why)
        unreachable,  // another process holds the folder but did not answer
    } kind;
    std::unique_ptr<instance_guard> guard;
    std::string detail;
};

// Takes the data folder's lock or hands over to its holder. The holder may
// be between taking the lock and listening, or ending: the attempt is
// repeated until `patience` has passed.
instance_claim claim_instance(const std::filesystem::path& data_dir, const std::filesystem::path& runtime_dir,
                              std::string_view identifier, const std::string& activation_token,
                              std::chrono::milliseconds patience = std::chrono::seconds(10));

// The application's side: claims $XDG_DATA_HOME/<identifier> for this
// process. Returns nothing to go on starting (with `guard` set, answering
// later launches through on_present, when the folder is held), or the status
// to end with: 0 once the running instance presented its window, 1 when it
// could not be reached. Says on stderr why it starts unguarded.
std::optional<int> take_data_folder(std::string_view identifier, const std::string& activation_token,
                                    std::unique_ptr<instance_guard>& guard,
                                    std::function<void(const std::string&)> on_present);

}  // namespace quavrix::shell
