#!/usr/bin/env bash
# Builds Velmora.dll (32-bit Windows, mingw-w64) into build/dll/Velmora.dll, with velcall.exe and the
# import libraries (libVelmora.dll.a, Velmora.lib) beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/bootstrap.sh build
cmake --preset dll >/dev/null
cmake --build --preset dll --target Velmora velcall -j "$(nproc)"
for f in Velmora.dll velcall.exe libVelmora.dll.a Velmora.lib; do
    [ -f "build/dll/$f" ] || { echo "not built: build/dll/$f" >&2; exit 1; }
    echo "built: $(pwd)/build/dll/$f"
done
