#!/usr/bin/env bash
# Builds Velmora.dll (32-bit Windows, mingw-w64) into build/dll/Velmora.dll.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/bootstrap.sh build
cmake --preset dll >/dev/null
cmake --build --preset dll --target Velmora -j "$(nproc)"
echo "built: $(pwd)/build/dll/Velmora.dll"
