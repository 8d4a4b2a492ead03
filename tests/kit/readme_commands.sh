#!/usr/bin/env bash
# README.txt's commands as a setup author on Linux runs them: the release zip unpacked into an empty
# folder, and every line "    $ COMMAND" of its README.txt run in order by one shell in the zip's top
# folder (so an export or a cd carries on to the next line), with the tools on the PATH and nothing
# of this source tree. A command that fails, or whose tool is missing, fails the check. Then what the
# commands built must exist, and what they ran must have printed what README.txt says it prints.
# The tools are the system's (wixl, makensis, xmllint, i686-w64-mingw32-gcc, clang, lld-link, wine,
# Xvfb), and one made here:
#   iscc  runs ISCC.exe under Wine ($VELMORA_ISCC, else where tools/bootstrap.sh test puts it)
# No WiX 4+ toolset runs here: README.txt gives its build as a Windows line, which is not run.
# usage: readme_commands.sh ZIP WORK_DIR
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
zip=$(realpath "$1")
work=$(realpath -m "$2")
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
# The commands' output after a failure: what failed first, then the output without Wine's own
# diagnostics (a fresh prefix prints dozens of them), so that a cut report still shows the cause.
show_log()
{
    grep -a '^FAILED: ' "$log" || true
    # A prefix that the disk could not hold fails in many ways; the room that was left tells.
    echo "free space where the commands ran: $(df -Ph "$top" | awk 'NR == 2 { print $4 }')"
    echo "--- the commands' output, without Wine's err:/fixme:/warn: lines:"
    grep -a -v -E '^[0-9a-f]{4}:(err|fixme|warn):' "$log" || true
}

rm -rf "$work"
mkdir -p "$work/unpacked" "$work/tools" "$work/home"
(cd "$work/unpacked" && unzip -q "$zip")
top=$(find "$work/unpacked" -mindepth 1 -maxdepth 1 -type d)
[ "$(wc -l <<<"$top")" -eq 1 ] || { echo "FAILED: the zip has no single top folder"; exit 1; }
[ -x "$top/examples/c/build_clang_lld.sh" ] || fail "examples/c/build_clang_lld.sh has no run bit in the zip"

iscc_exe=${VELMORA_ISCC:-/var/cache/velmora/innosetup/node_modules/innosetup/bin/ISCC.exe}
if [ -f "$iscc_exe" ]; then
    printf '#!/bin/sh\nexec wine %q "$@"\n' "$iscc_exe" >"$work/tools/iscc"
    chmod +x "$work/tools/iscc"
fi

# The commands, each echoed and followed by a check of its exit code.
commands=$(sed -n 's/^    \$ //p' "$top/README.txt")
[ -n "$commands" ] || { echo "FAILED: README.txt has no command lines"; exit 1; }
script=$work/commands.sh
{
    cat <<'EOF'
# What the commands leave running in the background (an X server) ends with them, also after a failure.
trap 'kill $(jobs -p) 2>/dev/null' EXIT
velmora_ran()
{
    local status=$?
    [ "$status" -eq 0 ] || { echo "FAILED: README.txt's command $1 exited with $status"; exit 1; }
}
EOF
    n=0
    while IFS= read -r line; do
        n=$((n + 1))
        printf 'printf "%%s\\n" %q\n' "\$ $line"
        printf '%s\n' "$line"
        printf 'velmora_ran %q\n' "$n ($line)"
    done <<<"$commands"
    # The Wine prefix that the commands used, for the checks below; its server is let go.
    cat <<'EOF'
echo "${WINEPREFIX:-$HOME/.wine}" >"$VELMORA_PREFIX_FILE"
! command -v wineserver >/dev/null || wineserver -w
EOF
} >"$script"

log=$work/commands.log
if (cd "$top" && env -i HOME="$work/home" PATH="$work/tools:$PATH" USER="${USER:-root}" \
    VELMORA_PREFIX_FILE="$work/prefix" bash "$script" </dev/null) >"$log" 2>&1; then
    echo "README.txt: $(wc -l <<<"$commands") commands ran"
else
    show_log
    echo "FAILED: README.txt's commands, run from the unpacked zip (above)"
    exit 1
fi
out=$(tr -d '\r' <"$log")

# What the examples build, in the top folder.
for f in velmora_example.msi velmora_example_setup.exe velmora_example.exe velmora_example_lld.exe \
    velmora_example_install.log examples/inno/Output/VelmoraInnoExample.exe; do
    [ -s "$top/$f" ] || fail "README.txt's commands made no $f"
done
# The clang + lld-link build imports the DLL by its name, as the mingw-w64 one does.
# (The table is read whole first: a grep -q that stops early would fail objdump with SIGPIPE.)
for f in velmora_example.exe velmora_example_lld.exe; do
    [ -f "$top/$f" ] || continue
    imports=$(x86_64-w64-mingw32-objdump -p "$top/$f")
    grep -q 'DLL Name: Velmora.dll' <<<"$imports" || fail "$f does not import Velmora.dll"
done
# What the runs printed: the package's log lines, the id it stored and its service's account, the
# NSIS example's versions file, the Inno example's lines at setup and at removal, the C example's
# steps, and the debug output of a failed direct call that WINEDEBUG=-all,warn+debugstr shows.
expect_output()
{
    grep -qxF -- "$1" <<<"$out" || fail "no line '$1' in the commands' output"
}
# expect_match REGEX WHAT: some line of the output matches the extended REGEX.
expect_match()
{
    grep -qE -- "$1" <<<"$out" || fail "$2 (no line matching '$1')"
}
expect_output 'Velmora: QueryServiceConfigExt: querying the service failed, property EXAMPLE_SERVICE_ACCOUNT not written: VelmoraExampleOldSvc'
# Each code with Wine's own text for it, and the value the step worked on.
expect_output 'Velmora: DeleteServiceExt: OpenService failed, error code = 1060 (Service does not exist.): VelmoraExampleOldSvc'
expect_output 'Velmora: DeleteServiceExt: deleting the service failed: VelmoraExampleOldSvc'
expect_match '^ +ObjectName +REG_SZ +LocalSystem$' "the package's ServiceInstall made no service with the account it was given"
expect_output 'InitTavikInstallation: 0 (the versions file holds an installation id)'
expect_output 'service VelmoraExampleSvc: not installed (or not readable)'
id='[A-Z0-9-]+_[0-9]{8}_[0-9]{9}'
expect_match "^ +InstallId +REG_SZ +$id\$" "the package stored no installation id"
expect_match "^InstallId=$id\$" "the NSIS example wrote no versions file with an id"
# Inno's log lines start with a time stamp.
expect_match '^[0-9-]+ [0-9:.]+ +Velmora: CreateServiceExt: 0$' "the Inno example's setup created no service"
expect_match '^[0-9-]+ [0-9:.]+ +Velmora: QVTDeleteService: 1$' "the Inno example's uninstaller deleted no service"
grep -qF 'OutputDebugStringA "Velmora: QVTStopService: OpenService failed, error code = 1060 (Service does not exist.): VelmoraExampleOldSvc\n"' <<<"$out" ||
    fail "WINEDEBUG=-all,warn+debugstr showed no debug output of a failed direct call"
# The uninstaller's second phase ran to its end, and the removals left no service of an example.
grep -qa 'Log closed\.' "$top/velmora_example_inno_remove.log" 2>/dev/null ||
    fail "the Inno uninstaller's log did not close"
prefix=$(cat "$work/prefix")
for svc in VelmoraWixExampleSvc VelmoraInnoExampleSvc; do
    ! grep -qiF "\\\\Services\\\\$svc]" "$prefix/system.reg" || fail "the example's removal left the service $svc"
done

[ "$failures" -eq 0 ] || { show_log; exit 1; }
# The prefix (1.3 GB) goes once everything in it has been checked; it is never one outside WORK_DIR.
case $prefix in
"$work"/*)
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
    ;;
esac
