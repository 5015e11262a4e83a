#pragma once
// Test helpers: a private JACK server (dummy driver, no sound hardware needed)
// and the Python MIDI peer, each a child process killed when the test ends.
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quavrix::midi::testing {

class child_process {
public:
    // Starts argv[0] with stdin and stdout as pipes to us and stderr kept,
    // or, when `quiet`, with all three on /dev/null.
    explicit child_process(const std::vector<std::string>& argv, bool quiet = false);
    ~child_process();
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    void write_line(const std::string& line);
    // One line of the child's stdout without its newline; "" at its end.
    std::string read_line();
    bool running();

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
};

// Starts `jackd -S -d dummy` under a server name of its own, exported as
// JACK_DEFAULT_SERVER so every client of this process (and its children)
// uses it, and waits until clients can connect.
class jack_server {
public:
    jack_server();
    ~jack_server();
    jack_server(const jack_server&) = delete;
    jack_server& operator=(const jack_server&) = delete;
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
    std::optional<child_process> m_jackd;
};

// The MIDI peer of tests/host/midi/jack_peer.cpp, once its port exists.
class jack_peer {
public:
    jack_peer(const std::string& client, const std::string& port);
    const std::string& port_name() const { return m_port_name; }
    // Sends one JACK MIDI event and waits until the peer has handed it over.
    void send(const std::string& hex);

private:
    child_process m_process;
    std::string m_port_name;
};

}  // namespace quavrix::midi::testing
