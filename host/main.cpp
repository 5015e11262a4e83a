#include "host/app.h"
#include "host/install.h"

#include <malloc.h>

#include <cstdlib>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    // glibc raises its mmap threshold each time a large block is freed, and
    // from then on keeps large blocks on the heap, where freed memory stays
    // resident (the start-up's big temporary buffers). A fixed threshold
    // hands such blocks back to the system when freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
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
