#!/usr/bin/env bash
# End to end: builds velmora_e2e.msi with wixl around the built Velmora.dll, then runs every scenario
# of checks/*.sh with `wine msiexec /i ... /qn /l*v` and checks the installer's result, the final
# property values in the verbose log and what the actions left on disk.
# usage: run_e2e.sh DLL WORK-DIR [FAMILY]
set -euo pipefail
dll=$(realpath "$1")
work=$2
only=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../wine_env.sh"
velmora_wine_prefix

mkdir -p "$work"
work=$(realpath "$work")
# wixl wants relative source paths: the package is built where its inputs lie.
cp "$here/velmora_e2e.wxs" "$dll" "$work/"
(cd "$work" && wixl -a x86 -o velmora_e2e.msi velmora_e2e.wxs)
package="$work/velmora_e2e.msi"

passed=0
failed=0
log=
status=

# The Unix path of a directory below C:\velmora-wine, made fresh and empty.
scratch()
{
    local dir="$WINEPREFIX/drive_c/velmora-wine/e2e-$1"
    rm -rf "$dir"
    mkdir -p "$dir"
    echo "$dir"
}

# install SCENARIO [PROPERTY=VALUE ...]: a fresh installation of the package; sets $status and $log.
install()
{
    local name=$1
    shift
    log="$work/$name.log"
    rm -f "$log"
    wine msiexec /x "$package" /qn >/dev/null 2>&1 || true
    set +e
    wine msiexec /i "$package" /qn /l*v "$log" "$@" >/dev/null 2>&1
    status=$?
    set -e
    current=$name
}

uninstall() { wine msiexec /x "$package" /qn >/dev/null 2>&1 || true; }

pass() { passed=$((passed + 1)); }
fail()
{
    echo "FAIL [$current] $*"
    failed=$((failed + 1))
}

# The process exit status that the installer's result gives on Wine (the low byte).
expect_result()
{
    local expected=$(($1 & 255))
    if [ "$status" -eq "$expected" ]; then pass; else fail "installer result $status, expected $1 (exit $expected)"; fi
}

# The final value of a property, from the property list at the end of the verbose log.
property()
{
    tr -d '\r' <"$log" | sed -n "s/^Property([SC]): $1 = //p" | tail -n 1
}

expect_property()
{
    local value
    value=$(property "$1")
    if [[ "$value" =~ ^$2$ ]]; then pass; else fail "$1 = '$value', expected /^$2$/"; fi
}

expect_log()
{
    # No -q: a grep that stops early would make tr fail with SIGPIPE, and pipefail count a match as none.
    if tr -d '\r' <"$log" | grep -E "$1" >/dev/null; then pass; else fail "no log line matching /$1/"; fi
}

registry_key_exists() { wine reg query "$1" >/dev/null 2>&1; }
registry_key_missing() { ! registry_key_exists "$1"; }

expect_true()
{
    local what=$1
    shift
    if "$@"; then pass; else fail "$what"; fi
}

for checks in "$here"/checks/*.sh; do
    family=$(basename "$checks" .sh)
    [ -n "$only" ] && [ "$only" != "$family" ] && continue
    . "$checks"
    current=$family
    "checks_$family"
    uninstall
    echo "done $family"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
