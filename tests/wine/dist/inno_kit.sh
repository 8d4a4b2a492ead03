#!/usr/bin/env bash
# The Inno Setup include (dist/inno/Velmora.iss) as a setup script uses it: inno_kit.iss, compiled
# with ISCC.exe under Wine, runs with /VERYSILENT, calls the direct-call exports and writes each result
# into a file, which must equal inno_expected.txt; the process termination is checked from outside.
# Then the shortest script of the README (the same as in docs/exports.md) is compiled and run.
# usage: inno_kit.sh Velmora.dll FIXTURE-DIR WORK-DIR   (FIXTURE-DIR: the Wine checks' helper
#   programs: versioned.dll, comserver.dll, marker.exe, sleeper.exe, velmora_testsvc.exe)
# ISCC.exe: $VELMORA_ISCC, else where tools/bootstrap.sh puts it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
. "$here/../wine_env.sh"
velmora_kit_arguments "$@"

iscc=${VELMORA_ISCC:-/var/cache/velmora/innosetup/node_modules/innosetup/bin/ISCC.exe}
[ -f "$iscc" ] || { echo "FAIL no ISCC.exe at $iscc (tools/bootstrap.sh test installs it)"; exit 1; }
. "$here/script_kit.sh"
script_kit_paths inno-kit INNO_KIT_ID

# ISCC SCRIPT OUTPUT-NAME DEFINE...: compiles into $work, the include's directory on the include path.
compile()
{
    local script=$1 name=$2
    shift 2
    (cd "$(dirname "$script")" && wine "$iscc" /Q "/I$(winepath -w "$repo/dist/inno")" "/O$(winepath -w "$work")" \
        "/F$name" "$@" "$(basename "$script")") >"$work/iscc_$name.log" 2>&1 ||
        { fail "ISCC failed on $(basename "$script"):"; cat "$work/iscc_$name.log"; return 1; }
}

# Setup makes its wizard window even when very silent, and that needs a display.
installer=(velmora_with_display timeout 300 wine)
script_kit_prepare VelmoraInnoSvc VelmoraInnoSvc2

# The installer calls every declaration of the include (kit_inno_declarations checks the include).
declared=$(sed -n "s/.*external '\([A-Za-z0-9]*\)@files:Velmora.dll.*/\1/p" "$repo/dist/inno/Velmora.iss" | sort)
called=$(sed 's|//.*||' "$here/inno_kit.iss" | grep -o 'Velmora_[A-Za-z0-9]*' | sed 's/^Velmora_//' | grep -vx EmptyText | sort -u)
[ "$(grep -c . <<<"$declared")" -eq 35 ] || fail "the include declares $(grep -c . <<<"$declared") direct calls, not 35"
[ "$called" = "$declared" ] || { fail "the installer does not call every declaration:"; diff <(echo "$declared") <(echo "$called") || true; }

if compile "$here/inno_kit.iss" inno_kit "/DDLL=$(winepath -w "$dll")" "/DWORK=$win"; then
    script_kit_run "$here/inno_expected.txt" "$work/results.txt" "${installer[@]}" "$work/inno_kit.exe" \
        /VERYSILENT /SUPPRESSMSGBOXES
fi

# The shortest script: the one ```iss block of the README and of the reference, the same in both.
snippet()
{
    awk '/^ *```iss$/ { indent = index($0, "`") - 1; inside = 1; next }
         inside && /^ *```$/ { exit } inside { print substr($0, indent + 1) }' "$1"
}
readme=$(snippet "$repo/README.md")
[ -n "$readme" ] || fail "README.md shows no \`\`\`iss script"
[ "$readme" = "$(snippet "$repo/docs/exports.md")" ] || fail "README.md and docs/exports.md show different scripts"
app="$base/readme-app"
mkdir -p "$work/readme"
cp "$dll" "$work/readme/Velmora.dll"
printf '%s\n' "$readme" >"$work/readme/setup.iss"
if [ -n "$readme" ] && compile "$work/readme/setup.iss" readme_setup; then
    "${installer[@]}" "$work/readme_setup.exe" /VERYSILENT /SUPPRESSMSGBOXES "/DIR=$win\\readme-app" >/dev/null 2>&1 ||
        fail "the README's installer ended with $?"
    for d in data logs; do
        [ -d "$app/$d" ] || fail "the README's installer did not create {app}\\$d"
    done
fi

wine sc delete VelmoraInnoSvc >/dev/null 2>&1 || true
rm -rf "$base" "$profile"
[ "$failed" -eq 0 ] && echo "inno kit: ok"
[ "$failed" -eq 0 ]
