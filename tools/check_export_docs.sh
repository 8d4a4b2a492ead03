#!/usr/bin/env bash
# Checks the export reference's package snippets: every session action has exactly one, and every
# snippet belongs to a documented session action. (That the reference has one entry for each export
# of include/velmora.h, of its kind, is checked by tools/gen_exports.py --check.)
# usage: check_export_docs.sh docs/exports.md
set -uo pipefail
doc=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The kind line of each entry names its kind; session actions carry a snippet.
sessions=$(awk '/^### `/{name=$2; gsub("`", "", name)} /^- \*\*Kind:\*\* session action/{print name}' "$doc")
snippets=$(sed -n 's/^<!-- velmora-snippet: \([A-Za-z0-9_]*\) -->$/\1/p' "$doc")
[ -n "$sessions" ] || fail "no entry is a session action"
for name in $sessions; do
    n=$(grep -cx "$name" <<<"$snippets")
    [ "$n" -eq 1 ] || fail "session action $name has $n snippets, expected 1"
done
for name in $snippets; do
    grep -qx "$name" <<<"$sessions" || fail "snippet for $name, which is not a documented session action"
done

if [ "$failures" -ne 0 ]; then
    echo "export reference: $failures problem(s)"
    exit 1
fi
echo "export reference: $(wc -w <<<"$snippets") snippets for $(wc -w <<<"$sessions") session actions: ok"
