#!/usr/bin/env bash
# The WiX 3 include (dist/wix, for wixl and the WiX 3 toolset) and the WiX 4+ include (dist/wix4)
# declare the same Binary and the same actions: Id, entry point, Execute, Impersonate, Return and
# the Binary they name (BinaryKey in WiX 3, BinaryRef in WiX 4+). The WiX 3 include is read as the
# WiX toolset preprocesses it (rollback actions, no VelmoraWixl): wixl knows the file for its own by
# its name and would stop at it, so it preprocesses a copy under another name.
# usage: wix_declarations.sh WIX3-DIR WIX4-DIR
set -euo pipefail
export LC_ALL=C
wix3=$1
wix4=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# declarations FILE BINARY-ATTRIBUTE: one line per Binary and CustomAction of the preprocessed FILE.
declarations()
{
    wixl -E "$1" >"$work/preprocessed.xml" || { echo "wixl -E $1 failed" >&2; return 1; }
    local line
    attr() { sed -n "s/.*[ <]$1=\"\\([^\"]*\\)\".*/\\1/p" <<<"$line"; }
    while read -r line; do
        case $line in
        '<Binary '*) echo "Binary $(attr Id) $(attr SourceFile)" ;;
        '<CustomAction '*)
            echo "CustomAction $(attr Id) binary=$(attr "$2") entry=$(attr DllEntry) execute=$(attr Execute)" \
                "impersonate=$(attr Impersonate) return=$(attr Return)"
            ;;
        '<'[A-Za-z]*) echo "other: $line" ;;
        esac
    done < <(grep -o '<[A-Za-z][^>]*>' "$work/preprocessed.xml" | grep -v '^<Include[ >]') | sort
}

cp "$wix3/Velmora.wxi" "$work/VelmoraWix3.wxi"
declarations "$work/VelmoraWix3.wxi" BinaryKey >"$work/wix3.txt"
declarations "$wix4/Velmora.wxi" BinaryRef >"$work/wix4.txt"
cat "$work/wix4.txt"
if cmp -s "$work/wix3.txt" "$work/wix4.txt"; then
    echo "the same declarations: ok"
else
    fail "the WiX 3 (<) and WiX 4+ (>) includes differ:"
    diff "$work/wix3.txt" "$work/wix4.txt" || true
fi
# Both give the one Binary (tools/gen_exports.py writes their actions from the one source).
[ "$(grep -c '^Binary VelmoraDll Velmora.dll$' "$work/wix4.txt")" -eq 1 ] || fail "not the one Binary"
grep -q '^CustomAction ' "$work/wix4.txt" || fail "no CustomAction"
grep -q '^other:' "$work/wix4.txt" && fail "elements other than Binary and CustomAction"
grep -q 'execute=rollback' "$work/wix3.txt" || fail "the WiX 3 include, read as the toolset's, has no rollback action"

echo "$failures failed"
[ "$failures" -eq 0 ]
