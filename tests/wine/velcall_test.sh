#!/usr/bin/env bash
# Runs velcall.exe under Wine on session actions and direct calls and checks what it prints and its
# exit codes, the refusals included (nothing is called then).
# usage: velcall_test.sh velcall.exe Velmora.dll OTHER.dll OVERRUN.dll
#   OTHER.dll: a DLL without our exports; OVERRUN.dll: a GetWindowsSystemDirectory that writes past its buffer
set -uo pipefail
velcall=$1
dll=$2
other=$3
overrun=$4
here=$(cd "$(dirname "$0")" && pwd)
# The exports that velcall must know: those that include/velmora.h declares.
exports=$(python3 "$here/../../tools/gen_exports.py" --names) || { echo "FAIL: cannot read the exports"; exit 1; }
. "$here/wine_env.sh"
velmora_wine_prefix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$velcall" "$work/velcall.exe"
cp "$dll" "$work/Velmora.dll"
cp "$other" "$work/other.dll"
cp "$overrun" "$work/overrun.dll"
cd "$work"
failures=0

# run EXPECTED-EXIT ARGS... ; leaves the output (stdout and stderr, without CR) in $out
run()
{
    local expected=$1
    shift
    { wine ./velcall.exe "$@"; echo $? >"$work/status"; } >"$work/out" 2>&1
    out=$(tr -d '\r' <"$work/out")
    local status
    status=$(cat "$work/status")
    if [ "$status" != "$expected" ]; then
        echo "FAIL: velcall $* exited with $status, expected $expected"
        echo "$out" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}
# has LINE: the last output holds exactly this line
has()
{
    if ! grep -qxF -- "$1" <<<"$out"; then
        echo "FAIL: expected the line '$1' in:"
        echo "$out" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}
has_match()
{
    if ! grep -qx -- "$1" <<<"$out"; then
        echo "FAIL: expected a line matching '$1' in:"
        echo "$out" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}
lacks()
{
    if grep -q -- "$1" <<<"$out"; then
        echo "FAIL: did not expect '$1' in:"
        echo "$out" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}

# in_order PATTERN...: the last output has a line matching each pattern, the first of each after
# that of the one before
in_order()
{
    local last=0 n pattern
    for pattern in "$@"; do
        n=$(grep -n -m1 -- "$pattern" <<<"$out" | cut -d: -f1)
        if [ -z "$n" ] || [ "$n" -le "$last" ]; then
            echo "FAIL: expected lines matching, in this order: $*"
            echo "$out" | sed 's/^/    /'
            failures=$((failures + 1))
            return
        fi
        last=$n
    done
}

windir=$(wine cmd /c echo %windir% 2>/dev/null | tr -d '\r')
drive_c="$WINEPREFIX/drive_c"

# Session actions: properties in, changed properties out.
run 0 AbortInstallation
has "AbortInstallation: session action"
has "result: 1 (the step fails, as intended; the installer takes the action as failed)"
has "changed properties: none"

rm -rf "$drive_c/velcall-test" && mkdir -p "$drive_c/velcall-test"
printf '[Settings]\r\nInstallName=ABC\r\n' >"$drive_c/velcall-test/tavik_versions.ini"
run 0 --prop 'INSTALL_DIR=C:\velcall-test\' --prop TAVIK_INSTALL_ID=old --prop UNTOUCHED=same \
    GetInstallIdFromVersionsIni
has "result: 0 (ERROR_SUCCESS; the installer goes on)"
has 'property TAVIK_INSTALL_ID: "old" -> "ABC"'
lacks "UNTOUCHED"
lacks "INSTALL_DIR"
lacks "Velmora:" # a successful action writes no line

# The lines the action writes into the installer log, as the log shows them (the brackets as they
# are), between the heading and the result.
run 0 --prop 'CustomActionData=VelcallNoSuch[1]Svc' DeleteServiceExt
has_match 'Velmora: DeleteServiceExt: .*1060.*'
has_match 'Velmora: DeleteServiceExt: .*VelcallNoSuch\[1\]Svc.*'
has "result: 0 (ERROR_SUCCESS; the installer goes on)"
in_order "^DeleteServiceExt: session action$" "^Velmora: DeleteServiceExt: .*1060" "^result: 0 "
# The one success line of the library: a kill that found nothing.
run 0 --prop 'CustomActionData=C:\velcall-test\none.exe' KillProcessesByPathExt
has 'Velmora: KillProcessesByPathExt: found no running process of C:\velcall-test\none.exe'

run 0 GenerateTavikInstallationId
has_match 'property TAVIK_INSTALL_ID: "" -> "[A-Z0-9-]*_[0-9]\{8\}_[0-9]\{9\}"'

# Direct calls with buffers.
run 0 GetWindowsSystemDirectory buf:260
has "result: 1 (TRUE)"
has "buf (argument 1): \"$windir\""
run 0 GetWindowsSystemDirectory buf:${#windir}
has "result: 0 (FALSE)"
run 0 AppendTrailingSlash 'buf:8:C:\dir'
has "result: none"
has 'buf (argument 1): "C:\dir\"'
run 0 AppendTrailingSlash 'buf:7:C:\dir'
has 'buf (argument 1): "C:\dir"'
run 0 RemoveTrailingSlash 'buf:16:C:\dir\\'
has 'buf (argument 1): "C:\dir\"'
# The DLL's own version resource names the product.
run 0 GetFileVersionProductName Velmora.dll buf:64
has "result: 1 (TRUE)"
has 'buf (argument 2): "TaVik"'
run 0 GetFileVersionProductName Velmora.dll buf:3
has "result: 0 (FALSE)"
has 'buf (argument 2): ""'
run 0 FileExists null:
has "result: 0 (FALSE)"
run 0 DirectoryExists 'C:\velcall-test'
has "result: 1 (TRUE)"

# The service records: the filled QVTServiceConfig, and QVTServiceConfigChange from five texts.
wine sc delete VelcallSvc >/dev/null 2>&1
run 0 CreateServiceExt VelcallSvc 'C:\velcall-test\svc.exe' 'Velcall Test' '' null: null:
has "result: 0 (success)"
run 0 CreateServiceExt VelcallSvc 'C:\velcall-test\svc.exe' 'Velcall Test' '' null: null:
has_match "result: 1073 (ERROR_SERVICE_EXISTS.*)"
run 0 QVTQueryServiceConfig VelcallSvc
has "result: 1 (TRUE)"
has 'QVTServiceConfig.programPath: "C:\velcall-test\svc.exe"'
has 'QVTServiceConfig.accountName: "LocalSystem"'
has "QVTServiceConfig.isActive: 0"
run 0 QVTChangeServiceConfig VelcallSvc 'C:\velcall-test\new svc.exe' null: null: 'Velcall New' ''
has "result: 1 (TRUE)"
run 0 QVTQueryServiceConfig VelcallSvc
has 'QVTServiceConfig.programPath: "C:\velcall-test\new svc.exe"'
# The property named in CustomActionData is among the ones compared.
run 0 --prop 'CustomActionData=VelcallSvc;SVC_ACCOUNT' QueryServiceConfigExt
has 'property SVC_ACCOUNT: "" -> "LocalSystem"'
run 0 QVTDeleteService VelcallSvc
has "result: 1 (TRUE)"
run 0 QVTQueryServiceConfig VelcallSvc
has "result: 0 (FALSE)"
has 'QVTServiceConfig.programPath: ""'
run 2 QVTChangeServiceConfig VelcallSvc a b c
has "velcall: QVTChangeServiceConfig takes 6 argument(s), 4 given"

# A write past the end of a buffer is reported, with exit code 1.
run 1 --dll overrun.dll GetWindowsSystemDirectory buf:4
has 'buf (argument 1): "xxxx" (not terminated)'
has "velcall: the export wrote past the end of buffer 1 (4 bytes)"

# Refusals: a message, exit code 2, and nothing called.
run 2 NoSuchExport
has "velcall: unknown export 'NoSuchExport' (velcall --list shows all $(grep -c . <<<"$exports"))"
run 2 GetWindowsSystemDirectory
has "velcall: GetWindowsSystemDirectory takes 1 argument(s), 0 given"
has "usage: velcall GetWindowsSystemDirectory buf:N[:TEXT]"
run 2 FileExists a b
has "velcall: FileExists takes 1 argument(s), 2 given"
run 2 GetWindowsSystemDirectory 260
has "velcall: GetWindowsSystemDirectory: argument 1 is a writable buffer: write buf:N or buf:N:TEXT, not '260'"
run 2 AppendTrailingSlash 'buf:4:C:\dir'
has_match "velcall: AppendTrailingSlash: argument 1: the text .* do not fit in 4 bytes"
run 2 InitTavikInstallation 'C:\velcall-test' yes
has "velcall: InitTavikInstallation: argument 2 (ENABLE-FLAG) is an integer, not 'yes'"
# The versions file is untouched: the refused call did not run.
grep -q InstallName "$drive_c/velcall-test/tavik_versions.ini" || { echo "FAIL: a refused call ran"; failures=$((failures + 1)); }
# A bare null is neither the null pointer nor the text "null": refused, whatever its case, and the
# service it would have named the account of is not created.
wine sc delete VelcallNullSvc >/dev/null 2>&1
run 2 CreateServiceExt VelcallNullSvc 'C:\velcall-test\svc.exe' 'Velcall Null' '' null null:
has "velcall: CreateServiceExt: argument 5 (ACCOUNT) is a bare null: write null: for the null pointer, or text:null for the text \"null\""
run 0 QVTQueryServiceConfig VelcallNullSvc
has "result: 0 (FALSE)"
run 2 QVTChangeServiceConfig VelcallSvc NULL null: null: 'Velcall New' ''
has "velcall: QVTChangeServiceConfig: argument 2 (PROGRAM) is a bare NULL: write null: for the null pointer, or text:NULL for the text \"NULL\""
run 2 GetWindowsSystemDirectory null
has "velcall: GetWindowsSystemDirectory: argument 1 (BUFFER) is a bare null: write null: for the null pointer (a null buffer of size 0), or buf:N:null for a buffer holding the text \"null\""
run 2 AbortInstallation extra
has_match "velcall: AbortInstallation is a session action and takes no arguments.*"
run 2 --prop A=b FileExists x
has "velcall: FileExists is a direct call: --prop applies only to session actions"
run 2 --prop novalue AbortInstallation
has "velcall: --prop wants NAME=VALUE, not 'novalue'"
run 2 --dll other.dll FileExists x
has "velcall: other.dll does not export FileExists (not built into this DLL yet)"
run 2 --dll missing.dll FileExists x
has_match "velcall: cannot load missing.dll (error [0-9]*)"

# The whole usage, on standard output for --help and on standard error without an export.
for args in --help -h ""; do
    run $([ -n "$args" ] && echo 0 || echo 2) $args
    has "usage: velcall [--dll PATH] [--prop NAME=VALUE]... EXPORT [ARG...]"
    has_match "  --prop NAME=VALUE .*"
    has_match "  buf:N, buf:N:TEXT .*"
    has_match "  text:VALUE  *the text VALUE itself, whatever it looks like: text:null passes"
    has_match "  null:  *the null pointer (the colon belongs to it), for a text or a buffer;"
    has_match "  *a bare null is refused: write null: or text:null"
    has_match ".*null: gives a null buffer of size 0"
    has "  0  the export was called, whatever it returned"
    has "  1  it was called and wrote past the end of a buffer"
    has_match "  2  nothing was called: .*"
    has "  3  no installer session could be made"
done
{ wine ./velcall.exe --help 2>/dev/null | grep -q "^exit codes:"; } ||
    { echo "FAIL: velcall --help prints its usage elsewhere than on standard output"; failures=$((failures + 1)); }

run 0 --list
# velcall lists exactly the exports of the header.
if [ "$(awk '{print $1}' <<<"$out" | sort)" != "$(sort <<<"$exports")" ]; then
    echo "FAIL: velcall --list differs from the exports of include/velmora.h:"
    diff <(awk '{print $1}' <<<"$out" | sort) <(sort <<<"$exports") | sed 's/^/    /'
    failures=$((failures + 1))
fi
has "QVTQueryServiceConfig SERVICE"
has "QVTChangeServiceConfig SERVICE PROGRAM ACCOUNT PASSWORD DISPLAY-NAME DEPENDENCIES"

rm -rf "$drive_c/velcall-test"
if [ "$failures" -ne 0 ]; then
    echo "velcall test: $failures failure(s)"
    exit 1
fi
echo "velcall test: ok"
