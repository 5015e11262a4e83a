#include "host/app.h"

#include <cstdlib>
#include <exception>
#include <iostream>

int main() {
    try {
        quavrix::run();
    } catch (const std::exception& e) {
        std::cerr << "quavrix: unrecoverable error: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "quavrix: unrecoverable error\n";
    }
    return 101;
}
