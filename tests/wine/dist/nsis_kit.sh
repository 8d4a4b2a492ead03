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

# One macro for each direct-call export of the reference, and the test installer calls each of them.
variant=declarations
documented=$(awk '/^### `/ { name = $2; gsub("`", "", name) } /^- \*\*Kind:\*\* direct call/ { print name }' \
    "$repo/docs/exports.md" | sort)
declared=$(sed -n 's/^!macro Velmora_\([A-Za-z0-9]*\) .*/\1/p' "$repo/dist/nsis/Velmora.nsh" | sort)
called=$(grep -o '${Velmora_[A-Za-z0-9]*}' "$here/nsis_kit.nsi" | sed 's/^${Velmora_\(.*\)}$/\1/' | grep -vx Install | sort -u)
[ "$(wc -l <<<"$documented")" -eq 35 ] || fail "the reference lists $(wc -l <<<"$documented") direct calls, not 35"
[ "$declared" = "$documented" ] || { fail "the macros differ from the reference's direct calls:"; diff <(echo "$documented") <(echo "$declared") || true; }
[ "$called" = "$documented" ] || { fail "the installer does not call every macro:"; diff <(echo "$documented") <(echo "$called") || true; }

for variant in unicode ansi; do
    defines=()
    [ "$variant" = ansi ] && defines=(-DANSI)
    makensis -V2 -NOCD "-DKIT=$repo/dist/nsis" "-DVELMORA_DLL_SOURCE=$dll" "-DWORK=$win" \
        "-DOUTFILE=$work/nsis_kit_$variant.exe" "${defines[@]}" "$here/nsis_kit.nsi" >"$work/makensis_$variant.log" 2>&1 ||
        { fail "makensis failed:"; cat "$work/makensis_$variant.log"; continue; }
    script_kit_prepare VelmoraNsisSvc VelmoraNsisSvc2
    cp "$work/nsis_kit_$variant.exe" "$base/kit.exe"
    script_kit_run "$here/nsis_expected.txt" "$work/results_$variant.txt" timeout 300 wine "$win\\kit.exe" /S
    echo "done $variant"
done
wine sc delete VelmoraNsisSvc >/dev/null 2>&1 || true
rm -rf "$base" "$profile"
[ "$failed" -eq 0 ] && echo "nsis kit: ok"
[ "$failed" -eq 0 ]
