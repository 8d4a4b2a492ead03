# The helpers of the msiexec checks (sourced). The caller sets $work (the work directory, a Unix
# path) and $package (the .msi to install) and has prepared the Wine prefix.
passed=0
failed=0
log=
status=
current=

# The Unix path of a directory below C:\velmora-wine, made fresh and empty.
scratch()
{
    local dir="$WINEPREFIX/drive_c/velmora-wine/e2e-$1"
    rm -rf "$dir"
    mkdir -p "$dir"
    echo "$dir"
}

# msiexec_logged SCENARIO OPTION [PROPERTY=VALUE ...]: `msiexec OPTION` of the package, quiet, with a
# verbose log; sets $status and $log.
msiexec_logged()
{
    local name=$1 option=$2
    shift 2
    log="$work/$name.log"
    rm -f "$log"
    set +e
    wine msiexec "$option" "$package" /qn /l*v "$log" "$@" >/dev/null 2>&1
    status=$?
    set -e
    current=$name
}

uninstall() { wine msiexec /x "$package" /qn >/dev/null 2>&1 || true; }

# install SCENARIO [PROPERTY=VALUE ...]: a fresh installation of the package.
install()
{
    uninstall
    msiexec_logged "$1" /i "${@:2}"
}

# remove SCENARIO [PROPERTY=VALUE ...]: the removal of the installed package.
remove() { msiexec_logged "$1" /x "${@:2}"; }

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
