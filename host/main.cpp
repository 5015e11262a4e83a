#include "host/app.h"
#include "host/install.h"

#include <cstdlib>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    try {
        if (argc > 1) {
            if (auto status = quavrix::run_install_command(argv[1])) return *status;
        }
        quavrix::run();
    } catch (const std::exception& e) {
        std::cerr << "quavrix: unrecoverable error: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "quavrix: unrecoverable error\n";
    }
    return 101;
}
