#!/usr/bin/env bash
# The Inno Setup include (dist/inno/Velmora.iss) as a setup script uses it: inno_kit.iss, compiled
# with ISCC.exe under Wine, runs with /VERYSILENT, calls the direct-call exports and writes each result
# into a file, which must equal inno_expected.txt; the process termination is checked from outside.
# Then the uninstall include (dist/inno/VelmoraUninstall.iss) with the setup one in one script,
# inno_uninstall.iss: installed, removed by its uninstaller, its results against
# inno_uninstall_expected.txt and its effects checked from outside; then the release's example
# (examples/inno/Example.iss), built with README.txt's command in the zip's layout, installed and
# removed; then the shortest script of the README (the same as in docs/exports.md).
# usage: inno_kit.sh Velmora.dll FIXTURE-DIR WORK-DIR   (FIXTURE-DIR: the Wine checks' helper
#   programs: versioned.dll, comserver.dll, marker.exe, sleeper.exe, velmora_testsvc.exe)
# ISCC.exe: $VELMORA_ISCC, else where tools/bootstrap.sh puts it.
set -euo pipefail
# Setup's windows need a display, and so does the Wine desktop that the first program of a Wine
# session starts (ISCC, say): one that started without a display fails the installers that come
# next. So every program of the run shares one display, which lives as long as the run.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    exec xvfb-run -a "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
. "$here/../wine_env.sh"
velmora_kit_arguments "$@"
# A session that an earlier run left, with its desktop on another display, ends first.
timeout 60 wineserver -w || true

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
script_kit_prepare VelmoraInnoSvc VelmoraInnoSvc2 VelmoraInnoUSvc VelmoraInnoExampleSvc

# The installer calls every declaration of the include (tools/gen_exports.py writes them, one for each
# direct call).
declared=$(sed -n "s/.*external '\([A-Za-z0-9]*\)@files:Velmora.dll.*/\1/p" "$repo/dist/inno/Velmora.iss" | sort)
called=$(sed 's|//.*||' "$here/inno_kit.iss" | grep -o 'Velmora_[A-Za-z0-9]*' | sed 's/^Velmora_//' | grep -vx EmptyText | sort -u)
[ -n "$declared" ] || fail "the include declares no direct call"
[ "$called" = "$declared" ] || { fail "the installer does not call every declaration:"; diff <(echo "$declared") <(echo "$called") || true; }
declared=$(sed -n "s/^ *\(function\|procedure\) \(Velmora_U_[A-Za-z0-9]*\).*/\2/p" "$repo/dist/inno/VelmoraUninstall.iss" | sort)
called=$(sed 's|//.*||' "$here/inno_uninstall.iss" | grep -o 'Velmora_U_[A-Za-z0-9]*' | sort -u)
[ -n "$declared" ] && [ "$called" = "$declared" ] ||
    { fail "the uninstaller does not call every uninstall declaration:"; diff <(echo "$declared") <(echo "$called") || true; }

if compile "$here/inno_kit.iss" inno_kit "/DDLL=$(winepath -w "$dll")" "/DWORK=$win"; then
    script_kit_run "$here/inno_expected.txt" "$work/results.txt" "${installer[@]}" "$work/inno_kit.exe" \
        /VERYSILENT /SUPPRESSMSGBOXES
fi

# unins000.exe copies itself into a temporary folder, starts the copy and returns while the copy goes
# on removing the installation; the copy's log (/LOG) ends with "Log closed." once it is done. The
# display must outlive the copy, so both run under one.
# run_uninstaller UNINSTALLER LOG LOG-UNIX (UNINSTALLER and LOG Windows paths)
run_uninstaller()
{
    rm -f "$3"
    velmora_with_display timeout 300 bash -c '
        wine "$1" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$2" >/dev/null 2>&1 || { echo "it ended with $?"; exit 1; }
        for _ in $(seq 600); do grep -q "Log closed\." "$3" 2>/dev/null && exit 0; sleep 0.1; done
        echo "its log did not close"; exit 1' run_uninstaller "$@"
}

# start_program UNIX-PATH WINDOWS-PATH: the sleeper as that program, running; its process id in $program_pid.
start_program()
{
    cp "$fixtures/sleeper.exe" "$1"
    wine "$2" >/dev/null 2>&1 &
    program_pid=$!
    sleep 2
    kill -0 "$program_pid" 2>/dev/null || fail "the program to end ($2) did not start"
}

# ended WHAT: the program of start_program has ended (within 5 s), else it is ended here.
ended()
{
    for _ in $(seq 25); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$program_pid" 2>/dev/null; then
        fail "$1 left the program running"
        kill "$program_pid" 2>/dev/null || true
    fi
    wait "$program_pid" 2>/dev/null || true
}

# service_gone NAME WHAT: the service's key has gone from the registry.
service_gone()
{
    wine reg query "HKLM\\SYSTEM\\CurrentControlSet\\Services\\$1" >/dev/null 2>&1 && fail "$2 left the service $1" || true
}

# Both includes in one script. Markers show which folder each side reaches: one in the native system
# folder (system32 seen from Unix) and in the native Program Files, and in a 64-bit prefix one in SysWOW64.
marker=velmora_inno_marker.txt
sysdir=$WINEPREFIX/drive_c/windows/system32 wowdir=$WINEPREFIX/drive_c/windows/syswow64
pfdir="$WINEPREFIX/drive_c/Program Files"
printf 'native\r\n' >"$sysdir/$marker"
printf 'native\r\n' >"$pfdir/$marker"
if velmora_wine_is_64bit; then
    printf '32-bit\r\n' >"$wowdir/32-bit $marker"
    # In 64-bit install mode Inno's FileExists reaches the native folder, the 32-bit DLL SysWOW64.
    paths_expected=$'64-bit install mode: 1\n{sys}: 1 0\n{sysnative}: 1 1\n{syswow64}: 0 0\n{commonpf}: 1 1\n{sys} 32-bit: 0 1'
else
    paths_expected=$'64-bit install mode: 0\n{sys}: 1 1\n{sysnative}: 1 1\n{syswow64}: 1 1\n{commonpf}: 1 1\n{sys} 32-bit: 0 0'
fi
rm -f "$base/uninstall.txt" "$base/paths.txt"
if compile "$here/inno_uninstall.iss" inno_uninstall "/DDLL=$(winepath -w "$dll")" "/DWORK=$win"; then
    if "${installer[@]}" "$work/inno_uninstall.exe" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$win\\setup.log" \
        >/dev/null 2>&1; then
        [ -f "$base/paths.txt" ] && diff -u <(echo "$paths_expected") <(tr -d '\r' <"$base/paths.txt") ||
            fail "Inno and the DLL see the system folders otherwise than expected"
        start_program "$base/app/Sleeper.exe" "$win\\app\\Sleeper.exe"
        run_uninstaller "$win\\app\\unins000.exe" "$win\\uninstall.log" "$base/uninstall.log" ||
            fail "the uninstaller failed"
        if [ -f "$base/uninstall.txt" ]; then
            tr -d '\r' <"$base/uninstall.txt" >"$work/uninstall_results.txt"
            diff -u "$here/inno_uninstall_expected.txt" "$work/uninstall_results.txt" ||
                fail "the uninstaller's results differ from inno_uninstall_expected.txt"
        else
            fail "the uninstaller wrote no results"
        fi
        ended "the uninstaller's KillProcessesByPath"
        service_gone VelmoraInnoUSvc "the uninstaller"
        # Deleted only once the uninstaller has unloaded it.
        for f in Velmora.dll testsvc.exe Sleeper.exe unins000.exe; do
            [ ! -e "$base/app/$f" ] || fail "the uninstaller left {app}\\$f"
        done
    else
        fail "the uninstall kit's installer ended with $?"
    fi
fi
rm -f "$sysdir/$marker" "$wowdir/32-bit $marker" "$pfdir/$marker"

# The example of the release, built as README.txt says in the zip's layout (the DLL and README.txt at
# the top, the includes in inno/): installed, its program started, removed.
zip=$work/zip
rm -rf "$zip"
mkdir -p "$zip/inno" "$zip/examples/inno"
cp "$dll" "$zip/Velmora.dll"
cp "$repo/tools/release/README.txt" "$zip/README.txt"
cp "$repo/dist/inno/Velmora.iss" "$repo/dist/inno/VelmoraUninstall.iss" "$zip/inno/"
cp "$repo/examples/inno/Example.iss" "$zip/examples/inno/"
build=$(sed -n 's/^    \$ \(iscc .*\)/\1/p' "$repo/tools/release/README.txt")
iscc() { wine "$iscc" /Q "$@"; }
if [ "$(grep -c . <<<"$build")" -ne 1 ]; then
    fail "README.txt shows not one iscc command: $build"
elif ! (cd "$zip" && eval "$build") >"$work/iscc_example.log" 2>&1; then
    fail "the example does not build with README.txt's command ($build):"
    cat "$work/iscc_example.log"
else
    example="$base/example-app"
    if "${installer[@]}" "$zip/examples/inno/Output/VelmoraInnoExample.exe" /VERYSILENT /SUPPRESSMSGBOXES \
        "/DIR=$win\\example-app" "/LOG=$win\\example-setup.log" >/dev/null 2>&1; then
        wine reg query 'HKLM\SYSTEM\CurrentControlSet\Services\VelmoraInnoExampleSvc' /v ImagePath 2>/dev/null |
            grep -F "\"$win\\example-app\\ExampleService.exe\"" >/dev/null ||
            fail "the example's installer did not create its service for the quoted program path"
        grep -q 'Velmora: CreateServiceExt: 0' "$base/example-setup.log" || fail "the example's setup log lacks its line"
        start_program "$example/ExampleProgram.exe" "$win\\example-app\\ExampleProgram.exe"
        run_uninstaller "$win\\example-app\\unins000.exe" "$win\\example-uninstall.log" \
            "$base/example-uninstall.log" || fail "the example's uninstaller failed"
        ended "the example's uninstaller"
        service_gone VelmoraInnoExampleSvc "the example's uninstaller"
        grep -q 'Velmora: QVTDeleteService: 1' "$base/example-uninstall.log" ||
            fail "the example's uninstall log lacks its line"
        # The program is not the installer's, so it stays, and with it the folder; all else goes.
        left=$(ls -A "$example" 2>/dev/null | tr '\n' ' ')
        [ "$left" = "ExampleProgram.exe " ] || fail "the example's uninstaller left: $left"
    else
        fail "the example's installer ended with $?"
    fi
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

for service in VelmoraInnoSvc VelmoraInnoUSvc VelmoraInnoExampleSvc; do
    wine sc delete "$service" >/dev/null 2>&1 || true
done
rm -rf "$base" "$profile"
[ "$failed" -eq 0 ] && echo "inno kit: ok"
[ "$failed" -eq 0 ]
