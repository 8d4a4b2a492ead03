# Shared by the checks of the setup-script kits (nsis_kit.sh, inno_kit.sh; sourced after
# velmora_kit_arguments): a directory C:\velmora-wine\NAME with the helper programs, a versions file
# with an install name and the default profile of that name, and an installer run whose results file
# must equal the expected one. fail counts a failure in $failed; $variant, where set, names the run.

failed=0
fail()
{
    echo "FAIL ${variant:+[$variant] }$*"
    failed=$((failed + 1))
}

# script_kit_paths NAME INSTALL_NAME: sets $base (Unix), $win (Windows) and $profile.
script_kit_paths()
{
    base="$WINEPREFIX/drive_c/velmora-wine/$1"
    win="C:\\velmora-wine\\$1"
    profile="$WINEPREFIX/drive_c/ProgramData/QVT Systems/ZRK TaVik/tavik_$2_DefaultProfile.ini"
    script_kit_install_name=$2
}

# script_kit_prepare SERVICE...: the services stopped and deleted, $base made anew.
script_kit_prepare()
{
    local service
    for service in "$@"; do
        wine sc stop "$service" >/dev/null 2>&1 || true
        wine sc delete "$service" >/dev/null 2>&1 || true
    done
    rm -rf "$base"
    mkdir -p "$base/install" "$base/data" "$(dirname "$profile")"
    cp "$fixtures/velmora_testsvc.exe" "$base/testsvc.exe"
    cp "$fixtures/sleeper.exe" "$base/Sleeper.exe"
    cp "$fixtures/versioned.dll" "$fixtures/comserver.dll" "$fixtures/marker.exe" "$base/"
    printf '[Settings]\r\nInstallName=%s\r\n' "$script_kit_install_name" >"$base/install/tavik_versions.ini"
    printf '[Settings]\r\nDataPath=%s\\data\r\n' "$win" >"$profile"
}

# script_kit_run EXPECTED RESULTS COMMAND...: runs the installer COMMAND (with its own time limit)
# while Sleeper.exe runs, which its KillProcessesByPath call must end; $base/results.txt (without CRs
# in RESULTS) must equal EXPECTED.
script_kit_run()
{
    local expected=$1 results=$2 sleeper status
    shift 2
    wine "$win\\Sleeper.exe" >/dev/null 2>&1 &
    sleeper=$!
    sleep 2
    kill -0 "$sleeper" 2>/dev/null || fail "the program to end did not start"
    set +e
    "$@" >/dev/null 2>&1
    status=$?
    set -e
    [ "$status" -eq 0 ] || fail "the installer ended with $status"
    if [ -f "$base/results.txt" ]; then
        tr -d '\r' <"$base/results.txt" >"$results"
        diff -u "$expected" "$results" || fail "the results differ from $(basename "$expected")"
    else
        fail "the installer wrote no results"
    fi
    for _ in $(seq 25); do kill -0 "$sleeper" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$sleeper" 2>/dev/null; then
        fail "KillProcessesByPath left the program running"
        kill "$sleeper" 2>/dev/null || true
    fi
    wait "$sleeper" 2>/dev/null || true
}
