#!/usr/bin/env bash
# What the Inno Setup includes write by hand around their generated declarations: the setup include's
# two records are the header's service records, field by field; the uninstall include unloads the
# path that its declarations load; and no name stands in both includes, so that a script includes
# both. Both sides of the records are written in one normal form (Pascal names and types without
# case) and compared.
# usage: inno_records.sh VELMORA_ISS VELMORA_H VELMORA_UNINSTALL_ISS
set -euo pipefail
export LC_ALL=C
iss=$1 header=$2 uninstall_iss=$3
failed=0
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
compare() # WHAT EXPECTED ACTUAL
{
    [ "$2" = "$3" ] || { fail "$1 differ (< from the header, > in the include):"; diff <(echo "$2") <(echo "$3") || true; }
}

# The records: field by field, in order.
header_records=$(awk '
    /^typedef struct [A-Za-z]+$/ { name = $3; fields = ""; next }
    name != "" && /^}/ { print "tvelmora" tolower(substr(name, 4)) "=" fields; name = ""; next }
    name != "" && /;/ {
        line = $0; sub(/;.*/, "", line); gsub(/^ +/, "", line)
        field = line; sub(/.*[ *]/, "", field)
        type = substr(line, 1, length(line) - length(field)); gsub(/ +$/, "", type); gsub(/ \*/, "*", type)
        if (match(field, /\[[0-9]+\]/)) {
            size = substr(field, RSTART + 1, RLENGTH - 2); sub(/\[.*/, "", field)
            if (type == "char") type = "array[0.." (size - 1) "]ofansichar"
        } else if (type == "DWORD") type = "cardinal"
        else if (type == "const char*") type = "ansistring"
        fields = fields tolower(field) ":" type ";"
    }' "$header" | sort)
iss_records=$(sed 's|//.*||' "$iss" | awk '
    /^ *TVelmora[A-Za-z]+ *= *record *$/ { name = $1; fields = ""; next }
    name != "" && /^ *end;/ { print tolower(name) "=" fields; name = ""; next }
    name != "" { line = $0; gsub(/[ \t]/, "", line); fields = fields tolower(line) }' | sort)
compare "the service records" "$header_records" "$iss_records"

# The uninstall include unloads the DLL from where its declarations load it.
location=$(sed -n "s/^ *external '[A-Za-z0-9]*@\([^ ']*\) .*/\1/p" "$uninstall_iss" | sort -u)
[ "$(grep -c . <<<"$location")" -eq 1 ] || fail "the uninstall declarations load from other than one path: $location"
unload=$(sed 's|//.*||' "$uninstall_iss" | grep -o "UnloadDLL(ExpandConstant('[^']*'))" || true)
[ "$unload" = "UnloadDLL(ExpandConstant('$location'))" ] ||
    fail "the uninstall include does not unload $location: ${unload:-no UnloadDLL}"

# What each include names (routines, types, constants): none in both.
identifiers() # ISS
{
    sed 's|//.*||' "$1" | awk '
        /^(function|procedure) / { name = $2; sub(/[(:;].*/, "", name); print tolower(name) }
        /^(type|const)([ \t]|$)/ { section = 1; next }
        /^[^ \t]/ { section = 0 }
        section && /^  [A-Za-z_][A-Za-z0-9_]* *=/ { name = $1; sub(/=.*/, "", name); print tolower(name) }' | sort -u
}
both=$(comm -12 <(identifiers "$iss") <(identifiers "$uninstall_iss"))
[ -z "$both" ] || fail "both includes name: $(echo $both)"

[ "$failed" -eq 0 ] && echo "$(grep -c . <<<"$iss_records") records agree; the uninstall include unloads $location"
[ "$failed" -eq 0 ]
