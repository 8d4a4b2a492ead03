#!/usr/bin/env bash
# Builds the kit's C client the way a Microsoft-toolchain user links it, with the release's recipe
# (examples/c/build_clang_lld.sh, in the zip too): clang compiles it as C99, lld-link links
# it in its MSVC mode against Velmora.lib; the C runtime comes from mingw-w64.
# usage: link_lld.sh MINGW_GCC CLIENT_SOURCE INCLUDE_DIR VELMORA_LIB OUT_EXE
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
MINGW_GCC=$1 VELMORA_INCLUDE=$3 VELMORA_LIB=$4 "$root/examples/c/build_clang_lld.sh" "$2" "$5" >/dev/null
