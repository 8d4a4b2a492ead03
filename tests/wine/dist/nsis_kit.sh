#!/usr/bin/env bash
# The NSIS header (dist/nsis/Velmora.nsh) as a setup script uses it: nsis_kit.nsi, built with makensis
# once as a Unicode installer (NSIS 3's default) and once with "Unicode false", runs silently under
# Wine (/S), calls the direct-call exports and writes each result into a file, which must equal
# nsis_expected.txt; the process termination is checked from outside.
# usage: nsis_kit.sh Velmora.dll FIXTURE-DIR WORK-DIR   (FIXTURE-DIR: the Wine checks' helper
#   programs: versioned.dll, comserver.dll, marker.exe, sleeper.exe, velmora_testsvc.exe)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
. "$here/../wine_env.sh"
velmora_kit_arguments "$@"

. "$here/script_kit.sh"
script_kit_paths nsis-kit NSIS_KIT_ID

# The test installer calls the macro of every direct call of include/velmora.h (that the header has
# one macro for each, tools/gen_exports.py --check sees).
variant=declarations
direct=$(python3 "$repo/tools/gen_exports.py" --names direct | sort)
called=$(grep -o '${Velmora_[A-Za-z0-9]*}' "$here/nsis_kit.nsi" | sed 's/^${Velmora_\(.*\)}$/\1/' | grep -vx Install | sort -u)
[ -n "$direct" ] || fail "no direct calls from tools/gen_exports.py --names direct"
[ "$called" = "$direct" ] || { fail "the installer does not call every macro:"; diff <(echo "$direct") <(echo "$called") || true; }

# The probe DLL that stands in for Velmora.dll where the test must see the pointers the macros pass.
i686-w64-mingw32-gcc -O2 -shared -Wl,--kill-at -o "$work/nsis_probe.dll" "$here/nsis_probe.c"
export VELMORA_PROBE_LOG="$win\\probe.txt"
probe_expected='QVTChangeServiceConfig [VelmoraNsisSvc] program=NULL account=[.\svc] password=NULL display=[] dependencies=NULL
QVTChangeServiceConfig [VelmoraNsisSvc] program=[] account=[.\svc] password=[] display=[Shown] dependencies=[a;b]
QVTChangeServiceConfigExt [VelmoraNsisSvc] program=NULL account=[.\svc] password=NULL display=NULL dependencies=[]
QVTChangeServiceConfigExt [VelmoraNsisSvc] program=[D:\svc.exe] account=[.\svc] password=[] display=[Shown] dependencies=NULL'

for variant in unicode ansi; do
    defines=()
    [ "$variant" = ansi ] && defines=(-DANSI)
    makensis -V2 -NOCD "-DKIT=$repo/dist/nsis" "-DVELMORA_DLL_SOURCE=$dll" "-DPROBE_DLL=$work/nsis_probe.dll" "-DWORK=$win" \
        "-DOUTFILE=$work/nsis_kit_$variant.exe" "${defines[@]}" "$here/nsis_kit.nsi" >"$work/makensis_$variant.log" 2>&1 ||
        { fail "makensis failed:"; cat "$work/makensis_$variant.log"; continue; }
    script_kit_prepare VelmoraNsisSvc VelmoraNsisSvc2
    cp "$work/nsis_kit_$variant.exe" "$base/kit.exe"
    script_kit_run "$here/nsis_expected.txt" "$work/results_$variant.txt" timeout 300 wine "$win\\kit.exe" /S
    if [ -f "$base/probe.txt" ]; then
        diff -u <(echo "$probe_expected") <(tr -d '\r' <"$base/probe.txt") ||
            fail "the service-change macros passed other pointers than expected"
    else
        fail "the probe DLL wrote nothing"
    fi
    echo "done $variant"
done
wine sc delete VelmoraNsisSvc >/dev/null 2>&1 || true
rm -rf "$base" "$profile"
[ "$failed" -eq 0 ] && echo "nsis kit: ok"
[ "$failed" -eq 0 ]
