#!/usr/bin/env bash
# Checks the export reference: it has one entry ("### `Name`") for each of the names of the export
# table and no other, every session action has exactly one package snippet, and every snippet
# belongs to a documented session action.
# usage: check_export_docs.sh docs/exports.md [tools/export_table.txt]
set -uo pipefail
doc=$1
here=$(cd "$(dirname "$0")" && pwd)
table=${2:-$here/export_table.txt}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

entries=$(sed -n 's/^### `\([A-Za-z0-9_]*\)`$/\1/p' "$doc")
dups=$(sort <<<"$entries" | uniq -d)
[ -z "$dups" ] || fail "documented twice: $(tr '\n' ' ' <<<"$dups")"
missing=$(comm -23 <(sort "$table") <(sort -u <<<"$entries"))
extra=$(comm -13 <(sort "$table") <(sort -u <<<"$entries"))
[ -z "$missing" ] || fail "not documented: $(tr '\n' ' ' <<<"$missing")"
[ -z "$extra" ] || fail "documented but not in the export table: $(tr '\n' ' ' <<<"$extra")"

# The kind line of each entry names its kind; session actions carry a snippet.
sessions=$(awk '/^### `/{name=$2; gsub("`", "", name)} /^- \*\*Kind:\*\* session action/{print name}' "$doc")
snippets=$(sed -n 's/^<!-- velmora-snippet: \([A-Za-z0-9_]*\) -->$/\1/p' "$doc")
for name in $sessions; do
    n=$(grep -cx "$name" <<<"$snippets")
    [ "$n" -eq 1 ] || fail "session action $name has $n snippets, expected 1"
done
for name in $snippets; do
    grep -qx "$name" <<<"$sessions" || fail "snippet for $name, which is not a documented session action"
done
[ "$(wc -w <<<"$sessions")" -eq 18 ] || fail "$(wc -w <<<"$sessions") entries are session actions, expected 18"
[ "$(wc -w <<<"$entries")" -eq "$(wc -l <"$table")" ] || fail "$(wc -w <<<"$entries") entries for $(wc -l <"$table") exports"

if [ "$failures" -ne 0 ]; then
    echo "export reference: $failures problem(s)"
    exit 1
fi
echo "export reference: $(wc -w <<<"$entries") exports, $(wc -w <<<"$snippets") snippets: ok"
