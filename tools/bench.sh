#!/usr/bin/env bash
# Runs the benchmark of Velmora.dll under Wine and writes its table to a file.
# usage: tools/bench.sh [--quick] [--runs N] [--only TEXT] [--samples] [--build-dir DIR] [--out FILE]
#                       [--wine-arch win32|win64] [--dll PATH]
#   --wine-arch: the kind of prefix (default win32); win64 runs the 32-bit DLL under WOW64 in a 64-bit
#   prefix of its own
#   --dll: the Velmora.dll to measure (default: the build directory's), so that two builds can be
#   compared with the same command
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/dll"
out="$root/build/bench-results.md"
args=()
dll=
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) args+=(--quick) ;;
        --runs) args+=(--runs "$2"); shift ;;
        --only) args+=(--only "$2"); shift ;;
        --samples) args+=(--samples) ;;
        --build-dir) build=$2; shift ;;
        --dll) dll=$(realpath "$2"); shift ;;
        --out) out=$2; shift ;;
        --wine-arch)
            case "$2" in win32 | win64) export VELMORA_WINEARCH=$2 ;; *) echo "--wine-arch: win32 or win64"; exit 2 ;; esac
            shift
            ;;
        *) echo "unknown option $1"; exit 2 ;;
    esac
    shift
done
out=$(realpath -m "$out") # the program runs in the build directory
if [ ! -f "$build/bench/velmora_bench.exe" ]; then
    "$root/tools/bootstrap.sh" test
    cmake --preset dll >/dev/null
    cmake --build --preset dll -j "$(nproc)"
fi
. "$root/tests/wine/wine_env.sh"
velmora_wine_prefix
cp "${dll:-$build/Velmora.dll}" "$build/bench/Velmora.dll"
cd "$build/bench"
velmora_wine velmora_bench.exe "${args[@]}" Velmora.dll | tr -d '\r' | tee "$out"
echo "table written to $out"
