#include "host/shell/single_instance.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <thread>

namespace quavrix::shell {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view presented_reply = "presented\n";
// An activation token is a short printable string; anything longer is not one.
constexpr std::size_t token_limit = 512;

std::string error_text(GError* error) {
    std::string text = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

// Asks the instance listening on `socket` to present its window; true once
// it said it did.
bool hand_over(const fs::path& socket, const std::string& token) {
    GSocketAddress* address = g_unix_socket_address_new(socket.c_str());
    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_timeout(client, 5);
    GSocketConnection* connection =
        g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
    g_object_unref(address);
    g_object_unref(client);
    if (connection == nullptr) return false;
    std::string request = token.size() < token_limit && token.find('\n') == std::string::npos ? token : "";
    request += '\n';
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    bool presented = false;
    if (g_output_stream_write_all(out, request.data(), request.size(), nullptr, nullptr, nullptr)) {
        char reply[32] = {};
        gsize got = 0;
        GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
        g_input_stream_read_all(in, reply, presented_reply.size(), &got, nullptr, nullptr);
        presented = std::string_view(reply, got) == presented_reply;
    }
    g_object_unref(connection);
    return presented;
}

// One later launch talking to the primary instance: its request is read
// without blocking the loop, then answered.
struct exchange {
    GSocketConnection* connection;
    GCancellable* cancellable;
    std::function<void(const std::string&)> on_present;
    std::string request;
    char buffer[256];

    ~exchange() {
        g_object_unref(connection);
        g_object_unref(cancellable);
    }

    void read_more() {
        g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(connection)), buffer, sizeof buffer,
                                  G_PRIORITY_DEFAULT, cancellable, on_read, this);
    }

    static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<exchange*>(data);
        const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
        if (n > 0) self->request.append(self->buffer, static_cast<std::size_t>(n));
        const std::size_t end = self->request.find('\n');
        if (n > 0 && end == std::string::npos && self->request.size() <= token_limit) {
            self->read_more();
            return;
        }
        // Cancelled: the instance is ending and answers nobody.
        if (n < 0 || end == std::string::npos) {
            delete self;
            return;
        }
        self->on_present(self->request.substr(0, end));
        g_output_stream_write_all_async(g_io_stream_get_output_stream(G_IO_STREAM(self->connection)),
                                        presented_reply.data(), presented_reply.size(), G_PRIORITY_DEFAULT,
                                        self->cancellable, on_written, self);
    }

    static void on_written(GObject* source, GAsyncResult* result, gpointer data) {
        g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
        delete static_cast<exchange*>(data);
    }
};

}  // namespace

fs::path instance_socket_path(const fs::path& data_dir, const fs::path& runtime_dir, std::string_view identifier) {
    fs::path beside = data_dir / "instance.sock";
    if (beside.native().size() <= socket_path_limit) return beside;
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, data_dir.c_str(), -1);
    const std::string name = std::string(identifier) + "-" + std::string(digest, 16) + ".sock";
    g_free(digest);
    return runtime_dir / name;
}

struct instance_guard::listener {
    GSocketService* service = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    std::function<void(const std::string&)> on_present;

    static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
        auto* self = static_cast<listener*>(data);
        auto* ex = new exchange{G_SOCKET_CONNECTION(g_object_ref(connection)),
                                G_CANCELLABLE(g_object_ref(self->cancellable)), self->on_present, {}, {}};
        ex->read_more();
        return TRUE;
    }

    ~listener() {
        g_cancellable_cancel(cancellable);
        if (service != nullptr) {
            g_socket_service_stop(service);
            g_socket_listener_close(G_SOCKET_LISTENER(service));
            g_object_unref(service);
        }
        g_object_unref(cancellable);
    }
};

instance_guard::instance_guard(int lock_fd, fs::path socket) : m_lock_fd(lock_fd), m_socket(std::move(socket)) {}

instance_guard::~instance_guard() {
    if (m_listener) {
        m_listener.reset();
        ::unlink(m_socket.c_str());
    }
    ::close(m_lock_fd);
}

void instance_guard::listen(std::function<void(const std::string&)> on_present) {
    auto l = std::make_unique<listener>();
    l->on_present = std::move(on_present);
    // Only the lock's holder gets here: a socket file left on the path is
    // one an ended instance could not remove.
    ::unlink(m_socket.c_str());
    l->service = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(m_socket.c_str());
    GError* error = nullptr;
    const bool added = g_socket_listener_add_address(G_SOCKET_LISTENER(l->service), address, G_SOCKET_TYPE_STREAM,
                                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
    g_object_unref(address);
    if (!added) {
        std::cerr << "quavrix: a later launch cannot reach this window (" << m_socket.native()
                  << "): " << error_text(error) << '\n';
        return;
    }
    g_signal_connect(l->service, "incoming", G_CALLBACK(listener::on_incoming), l.get());
    g_socket_service_start(l->service);
    m_listener = std::move(l);
}

instance_claim claim_instance(const fs::path& data_dir, const fs::path& runtime_dir, std::string_view identifier,
                              const std::string& activation_token, std::chrono::milliseconds patience) {
    using outcome = instance_claim::outcome;
    if (g_mkdir_with_parents(data_dir.c_str(), 0700) != 0) {
        return {outcome::unguarded, nullptr, "cannot create " + data_dir.native() + ": " + std::strerror(errno)};
    }
    const fs::path lock_path = data_dir / "instance.lock";
    int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A lock needs no write access: a lock file left in a folder that has
    // become read-only still serves.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {outcome::unguarded, nullptr, "cannot open " + lock_path.native() + ": " + std::strerror(errno)};
    const fs::path socket = instance_socket_path(data_dir, runtime_dir, identifier);
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {outcome::primary, std::make_unique<instance_guard>(fd, socket), {}};
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const std::string reason = std::strerror(errno);
            ::close(fd);
            return {outcome::unguarded, nullptr, "cannot lock " + lock_path.native() + ": " + reason};
        }
        if (hand_over(socket, activation_token)) {
            ::close(fd);
            return {outcome::handed_over, nullptr, {}};
        }
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(fd);
    return {outcome::unreachable, nullptr,
            "another instance holds " + data_dir.native() + " but did not answer at " + socket.native()};
}

std::optional<int> take_data_folder(std::string_view identifier, const std::string& activation_token,
                                    std::unique_ptr<instance_guard>& guard,
                                    std::function<void(const std::string&)> on_present) {
    const auto data_dir = fs::path(g_get_user_data_dir()) / identifier;
    auto claim = claim_instance(data_dir, g_get_user_runtime_dir(), identifier, activation_token);
    switch (claim.kind) {
    case instance_claim::outcome::primary:
        guard = std::move(claim.guard);
        guard->listen(std::move(on_present));
        return std::nullopt;
    case instance_claim::outcome::handed_over:
        return 0;
    case instance_claim::outcome::unguarded:
        std::cerr << "quavrix: starting without the single-instance lock: " << claim.detail << '\n';
        return std::nullopt;
    case instance_claim::outcome::unreachable:
        std::cerr << "quavrix: not opening a second window on the same data: " << claim.detail << '\n';
        return 1;
    }
    return std::nullopt;
}

}  // namespace quavrix::shell
