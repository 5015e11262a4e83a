#pragma once
// A real HTTPS server on 127.0.0.1 (https_server.py) with a throwaway CA made
// by openssl, for the updater's network tests.
#include "tests/host/update/support.h"

#include <nlohmann/json.hpp>

#include <string>
#include <sys/types.h>

namespace quavrix::update::testing {

class test_server {
public:
    test_server();
    ~test_server();
    test_server(const test_server&) = delete;
    test_server& operator=(const test_server&) = delete;

    std::string url(const std::string& path) const;
    std::string ca_file() const { return (m_dir.path / "ca.pem").string(); }
    // Replaces every route: {"/path": {"status":..., "body"|"file":..., ...}}.
    void set_routes(const nlohmann::json& routes);
    // Stores a body that a route can name with "file".
    void put_file(const std::string& name, const std::string& data);
    // Requests seen since the last set_routes, oldest first.
    std::vector<nlohmann::json> requests() const;

private:
    temp_dir m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace quavrix::update::testing
