#!/usr/bin/env bash
# Runs every test: host tests (plain and with ASan+UBSan) on the simulated Windows, then the DLL
# check and the Wine tests against the built Velmora.dll.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/bootstrap.sh test
# A full run holds up to 4 GB in build/, most of it Wine prefixes: a disk that cannot hold them fails
# the Wine suites in ways that do not name the disk, so say it up front.
free_mb=$(($(df -Pk . | awk 'NR == 2 { print $4 }') / 1024))
[ "$free_mb" -ge 5120 ] || echo "warning: only $free_mb MB free here; a full test run needs about 4 GB" >&2
jobs=$(nproc)
status=0
for preset in host host-asan fuzz dll; do
    echo "=== $preset ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs" || status=1
done
exit $status
