#include "tests/host/update/test_server.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quavrix::update::testing {

test_server::test_server() {
    auto d = m_dir.path.string();
    write_file(m_dir.path / "server.ext", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    run("cd '" + d + "' && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.pem "
        "-days 2 -subj '/CN=Quavrix Test CA' 2>&1 && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key -out server.csr "
        "-subj '/CN=127.0.0.1' 2>&1 && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile server.ext 2>&1");

    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string script = std::string(QX_TEST_SOURCE_DIR) + "/https_server.py";
    std::string cert = d + "/server.pem", key = d + "/server.key";
    std::vector<char*> argv = {const_cast<char*>("python3"), script.data(), cert.data(), key.data(), d.data(), nullptr};
    int rc = posix_spawnp(&m_pid, "python3", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) throw std::runtime_error("cannot start python3");
    FILE* f = fdopen(out[0], "r");
    if (!f || std::fscanf(f, "%d", &m_port) != 1) {
        if (f) std::fclose(f);
        throw std::runtime_error("the test server did not report its port");
    }
    std::fclose(f);
}

test_server::~test_server() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

std::string test_server::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

void test_server::set_routes(const nlohmann::json& routes) {
    std::error_code ec;
    std::filesystem::remove(m_dir.path / "requests.jsonl", ec);
    write_file(m_dir.path / "routes.json.tmp", routes.dump());
    std::filesystem::rename(m_dir.path / "routes.json.tmp", m_dir.path / "routes.json");
}

void test_server::put_file(const std::string& name, const std::string& data) { write_file(m_dir.path / name, data); }

std::vector<nlohmann::json> test_server::requests() const {
    std::vector<nlohmann::json> out;
    std::string text = read_file(m_dir.path / "requests.jsonl");
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto nl = text.find('\n', pos);
        out.push_back(nlohmann::json::parse(text.substr(pos, nl - pos)));
        pos = nl + 1;
    }
    return out;
}

}  // namespace quavrix::update::testing
