#!/usr/bin/env bash
# tools/gen_exports.py on copies of the sources: a hand edit inside a generated block fails --check
# with the command that regenerates; a new export in the header reaches every file it belongs in; and
# what the generator cannot write from the sources is refused with a message that names it.
# usage: gen_exports_test.sh [REPO]
set -uo pipefail
repo=${1:-$(cd "$(dirname "$0")/.." && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

files=(include/velmora.h tools/exports_side_table.txt tools/gen_exports.py src/framework/Velmora.def
    dist/wix/Velmora.wxi dist/wix4/Velmora.wxi dist/nsis/Velmora.nsh dist/inno/Velmora.iss
    dist/inno/VelmoraUninstall.iss tools/velcall/signatures.cpp docs/exports.md)
fresh() # a copy of the sources in $work/root
{
    rm -rf "$work/root"
    for f in "${files[@]}"; do mkdir -p "$work/root/$(dirname "$f")" && cp "$repo/$f" "$work/root/$f"; done
}
gen() { python3 "$work/root/tools/gen_exports.py" --root "$work/root" "$@" >"$work/out" 2>&1; }

fresh
gen --check || { fail "the sources as committed are not as generated:"; cat "$work/out"; }

# A hand edit inside a generated block, in each kind of file.
for edit in 'dist/wix/Velmora.wxi|s/DllEntry="DeleteServiceExt"/DllEntry="DeleteService"/' \
    'dist/inno/Velmora.iss|s/QVTStopService@files/QVTStopServices@files/' \
    'src/framework/Velmora.def|/^FileExists$/d' \
    'docs/exports.md|s/^- \*\*C:\*\* `BOOL WINAPI FileExists(const char\* path);`/- **C:** `BOOL WINAPI FileExists(char* path);`/'; do
    fresh
    sed -i "${edit#*|}" "$work/root/${edit%%|*}"
    cmp -s "$repo/${edit%%|*}" "$work/root/${edit%%|*}" && { fail "the edit of ${edit%%|*} changed nothing"; continue; }
    if gen --check; then
        fail "--check passes after a hand edit of ${edit%%|*}"
    elif ! grep -q "regenerate them with: python3 tools/gen_exports.py" "$work/out" ||
        ! grep -q "^+++ b/${edit%%|*} (generated)" "$work/out"; then
        fail "--check after a hand edit of ${edit%%|*} does not show the file and the command:"; cat "$work/out"
    fi
    gen && gen --check && cmp -s "$repo/${edit%%|*}" "$work/root/${edit%%|*}" ||
        fail "regenerating does not undo the hand edit of ${edit%%|*}"
done

# A new deferred session action and a new direct call: each file that lists its kind gains it.
fresh
sed -i 's|^UINT WINAPI PrepareNetupdate(MSIHANDLE hInstall);|&\nUINT WINAPI PurgeCacheExt(MSIHANDLE hInstall);\nBOOL WINAPI PurgeCache(const char* cacheDir);|' \
    "$work/root/include/velmora.h"
echo "run PurgeCacheExt deferred" >>"$work/root/tools/exports_side_table.txt"
gen && fail "an export without an entry in the reference was written"
grep -q "no entry (### \`NAME\`) for PurgeCacheExt PurgeCache" "$work/out" || { fail "the missing entries are not named:"; cat "$work/out"; }
printf '### `PurgeCacheExt`\n\n- **Kind:** session action.\n- **C:** `x`\n\n### `PurgeCache`\n\n- **Kind:** direct call.\n- **C:** `x`\n' \
    >>"$work/root/docs/exports.md"
gen || { fail "the new exports were refused:"; cat "$work/out"; }
expect() # FILE TEXT
{
    grep -qF -- "$2" "$work/root/$1" || fail "$1 lacks: $2"
}
expect src/framework/Velmora.def $'PrepareNetupdate\nPurgeCacheExt'
grep -qx PurgeCache "$work/root/src/framework/Velmora.def" || fail "the .def lacks PurgeCache"
for wix in dist/wix/Velmora.wxi dist/wix4/Velmora.wxi; do
    expect "$wix" 'Id="Velmora_PurgeCacheExt"'
    grep -A1 'Id="Velmora_PurgeCacheExt"' "$work/root/$wix" | grep -q 'Execute="deferred" Impersonate="no"' ||
        fail "$wix does not declare Velmora_PurgeCacheExt deferred without impersonation"
done
expect dist/nsis/Velmora.nsh '!insertmacro _Velmora_Text1 PurgeCache `${_CACHE_DIR}` `${_RESULT}`'
expect dist/nsis/Velmora.nsh '!define Velmora_PurgeCache "!insertmacro Velmora_PurgeCache"'
expect dist/inno/Velmora.iss "function Velmora_PurgeCache(CacheDir: AnsiString): Integer;"
expect dist/inno/Velmora.iss "  external 'PurgeCache@files:Velmora.dll stdcall delayload';"
grep -q PurgeCache "$work/root/dist/inno/VelmoraUninstall.iss" && fail "PurgeCache is in the uninstall include unasked"
expect tools/velcall/signatures.cpp '{"PurgeCache", false, {{Param::Text, "CACHE-DIR"}}, Result::Bool},'
expect tools/velcall/signatures.cpp '{"PurgeCacheExt", true, {}, Result::SessionCode},'
expect docs/exports.md '- **C:** `BOOL WINAPI PurgeCache(const char* cacheDir);`'
expect docs/exports.md '| Session actions (19) | Direct calls (36) |'

# What the sources do not say, refused by name.
refused() # WHAT MESSAGE FILE SED-SCRIPT
{
    fresh
    sed -i "$4" "$work/root/$3"
    if gen; then fail "$1: accepted"; elif ! grep -qF -- "$2" "$work/out"; then fail "$1: not '$2' but:"; cat "$work/out"; fi
    # and nothing written
    for f in "${files[@]}"; do
        [ "$f" = "$3" ] || cmp -s "$repo/$f" "$work/root/$f" || fail "$1: $f was written all the same"
    done
}
refused "a session action without immediate or deferred" "no run line (immediate or deferred) for PrepareNetupdate" \
    tools/exports_side_table.txt '/^run PrepareNetupdate /d'
refused "an int result without its kind" "no result kind for RegSvrDll, which returns an int" \
    tools/exports_side_table.txt '/^result RegSvrDll /d'
refused "a side-table line for an export the header lacks" "KillProcessesByPathExt is not declared" \
    include/velmora.h '/^UINT WINAPI KillProcessesByPathExt/d'
refused "an entry under another section" "QVTStartService is documented under 'Services', declared under 'Firewall'" \
    include/velmora.h '/^BOOL WINAPI QVTStartService/d; s|^/\* Firewall \*/$|&\n\nBOOL WINAPI QVTStartService(const char* serviceName);|'
refused "an entry of the wrong kind" "the kind of FileExists is not a direct call" \
    docs/exports.md '/^### `FileExists`$/,/^- \*\*Kind/s/^- \*\*Kind:\*\* direct call/- **Kind:** session action/'
refused "a direct call without its NSIS macro" "0 macros Velmora_CreateServiceExt, not 1" \
    dist/nsis/Velmora.nsh 's/^!macro Velmora_CreateServiceExt /!macro Velmora_CreateService /'
refused "a type the Inno include cannot pass" "no Inno Setup type for 'double'" \
    include/velmora.h 's/^BOOL WINAPI QVTSelectUserAccount(HWND owner,/BOOL WINAPI QVTSelectUserAccount(double owner,/'
refused "a generated block without its end" "the block 'declarations' has no end marker" \
    dist/inno/Velmora.iss '/^\/\/ end generated$/d'

if [ "$failures" -ne 0 ]; then
    echo "gen_exports test: $failures failure(s)"
    exit 1
fi
echo "gen_exports test: ok"
