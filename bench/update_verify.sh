#!/usr/bin/env bash
# Builds (optimised, no sanitizers) and runs the update verification benchmark.
# Not a test: throughput depends on the machine and its load.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/bench-update
mkdir -p "$out"
c++ -std=c++23 -O2 -I. bench/update_verify.cpp host/update/minisign.cpp \
    $(pkg-config --cflags --libs libsodium) -o "$out/update_verify"
"$out/update_verify"
