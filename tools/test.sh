#!/usr/bin/env bash
# Runs every test: host tests (plain and with ASan+UBSan) on the simulated Windows, then the DLL
# check and the Wine tests against the built Velmora.dll.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/bootstrap.sh test
jobs=$(nproc)
status=0
for preset in host host-asan fuzz dll; do
    echo "=== $preset ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs" || status=1
done
exit $status
