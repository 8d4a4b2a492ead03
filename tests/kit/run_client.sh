#!/usr/bin/env bash
# Runs a kit client (a C program linked against an import library of Velmora.dll) under Wine: the
# loader must resolve every import by the DLL's undecorated export names, and the program checks
# what the exports did.
# usage: run_client.sh CLIENT_EXE DLL
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)

# The import table: Velmora.dll by the undecorated names (an import of 'QVTStartService@4' would not
# load), among them the record query.
imports=$(llvm-readobj --coff-imports "$1" |
    awk '/Name: / { dll = $2 } dll == "Velmora.dll" && /Symbol: / { print $2 }')
count=$(printf '%s\n' "$imports" | grep -c . || true)
echo "imports from Velmora.dll: $count"
if [ "$count" -lt 20 ] || printf '%s\n' "$imports" | grep '@' >/dev/null; then
    echo "FAILED: the client should import Velmora.dll's exports by their undecorated names:" >&2
    printf '%s\n' "$imports" >&2
    exit 1
fi
printf '%s\n' "$imports" | grep -x QVTQueryServiceConfig >/dev/null ||
    { echo "FAILED: no import of QVTQueryServiceConfig" >&2; exit 1; }

. "$here/../wine/wine_env.sh"
velmora_wine_program "$1" "$2"
cd "$(dirname "$program")"
status=0
velmora_wine "$program" || status=$?
wineserver -w || true
echo "exit code: $status"
exit $status
