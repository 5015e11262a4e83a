/*
 * Runs the helper processes the MIDI tests need. child_process spawns a program with pipes on its
 * stdin and stdout, and ends it with SIGTERM, then SIGKILL. jack_server exports a per-process
 * server name, starts jackd quietly and probes until clients are accepted; on destruction it stops
 * jackd and deletes shared-memory files bearing the name. jack_peer turns each send into a line
 * written and a "sent" line awaited.
 */
#include "tests/host/midi/jack_server.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

// Passed to posix_spawn, so children see JACK_DEFAULT_SERVER as setenv left it.
extern char** environ;

namespace quavrix::midi::testing {

namespace {

// Parallel test processes must not share a server.
std::string export_server_name() {
    // A pid of 4242 gives quavrix-test-4242.
    const std::string name = "quavrix-test-" + std::to_string(::getpid());
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    return name;
}

void ignore_jack_message(const char*) {}

bool server_accepts_clients() {
    // Silences libjack so a failed probe prints nothing, and JackNoStartServer keeps the probe
    // from starting a server itself.
    jack_set_error_function(&ignore_jack_message);
    jack_set_info_function(&ignore_jack_message);
    jack_client_t* client = jack_client_open("quavrix-test-probe", JackNoStartServer, nullptr);
    if (!client) return false;
    jack_client_close(client);
    return true;
}

}  // namespace

child_process::child_process(const std::vector<std::string>& argv, bool quiet) {
    int in[2], out[2];
    // Both pipes are close-on-exec, so the child keeps only what dup2 places on 0 and 1; holding
    // the write end of its own stdin would keep it from ever seeing end of input.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    }
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int failed = ::posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    m_stdout = out[0];
    if (failed) throw std::runtime_error("cannot start " + argv[0]);
}

child_process::~child_process() {
    ::close(m_stdin);
    ::close(m_stdout);
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    // Up to 300 polls of 10 ms, 3 s in all, for a clean exit; running() reaps the child and sets
    // m_pid to -1 once it has gone.
    for (int tries = 0; tries < 300 && running(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void child_process::write_line(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(m_stdin, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("write to child");
}

// One byte per read, so nothing after the newline is taken from the pipe; end of file or a read
// error ends the line.
std::string child_process::read_line() {
    std::string line;
    char c;
    while (::read(m_stdout, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

bool child_process::running() {
    // WNOHANG makes waitpid return 0 while the child runs; any other result counts as gone, so the
    // child is reaped only once.
    if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) != 0) m_pid = -1;
    return m_pid > 0;
}

// -n names the server, -S makes it synchronous, and the dummy driver runs 256-frame periods at
// 48000 Hz, about 5.3 ms each.
jack_server::jack_server()
    : m_name(export_server_name()) {
    // Synchronous, as tests/jack-dummy: a cycle ends only when every client
    // has run, so no period's events are overwritten before they are read.
    m_jackd.emplace(std::vector<std::string>{"/usr/bin/jackd", "-n", m_name, "-S", "-d", "dummy", "-r", "48000",
                                             "-p", "256"},
                    true);
    // Start-up takes well under a second here; the loop only has to end if
    // jackd died, and ctest's timeout covers a hang.
    while (!server_accepts_clients()) {
        if (!m_jackd->running()) throw std::runtime_error("jackd exited");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Clients still open when their server stops leave their semaphores behind.
jack_server::~jack_server() {
    m_jackd.reset();
    // For quavrix-test-4242 the mark is _quavrix-test-4242_; errors land in `failed` and are
    // ignored, so a missing /dev/shm removes nothing.
    const std::string mark = "_" + m_name + "_";
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", failed))
        if (entry.path().filename().string().find(mark) != std::string::npos)
            std::filesystem::remove(entry.path(), failed);
}

jack_peer::jack_peer(const std::string& client, const std::string& port)
    : m_process({QUAVRIX_JACK_PEER, "--client", client, "--port", port}) {
    const std::string ready = m_process.read_line();
    // An empty line, as when the peer exits before its port exists, fails this check too;
    // substr(6) drops "ready ".
    if (ready.rfind("ready ", 0) != 0) throw std::runtime_error("peer did not start: " + ready);
    m_port_name = ready.substr(6);
}

void jack_peer::send(const std::string& hex) {
    m_process.write_line(hex);
    if (m_process.read_line() != "sent") throw std::runtime_error("peer did not send " + hex);
}

}  // namespace quavrix::midi::testing
