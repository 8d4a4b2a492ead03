#!/usr/bin/env bash
# The Inno Setup include declares each direct call of the export table once, as Velmora_<export>
# with the parameters, types and result of include/velmora.h, and its two records as the header's
# service records. Both sides are written in one normal form (Pascal names and types without case,
# one parameter per group) and compared.
# usage: inno_declarations.sh VELMORA_ISS VELMORA_H EXPORT_TABLE
set -euo pipefail
export LC_ALL=C
iss=$1 header=$2 table=$3
failed=0
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
compare() # WHAT EXPECTED ACTUAL
{
    [ "$2" = "$3" ] || { fail "$1 differ (< from the header, > in the include):"; diff <(echo "$2") <(echo "$3") || true; }
}

# The header's declarations, one a line, without comments.
declarations=$(sed 's|/\*.*\*/||g' "$header" | awk '
    /^[A-Za-z]+ WINAPI [A-Za-z]+\(/ { line = $0; collecting = 1 }
    collecting && line != $0 { sub(/^[ \t]+/, " "); line = line $0 }
    collecting && /;[ \t]*$/ { print line; collecting = 0 }')
declared=$(sed -n 's/^[A-Za-z]* WINAPI \([A-Za-z]*\)(.*/\1/p' <<<"$declarations" | sort)
compare "the exports of the table and the header" "$(grep -v '^#' "$table" | grep . | sort)" "$declared"

# The direct calls (every export that does not take the installer session) as the include must
# declare them. A C type without a Pascal counterpart here shows up as UNMAPPED.
expected=$(awk '
    function pascal(type) {
        if (type == "const char*" || type == "char*") return "ansistring"
        if (type == "int" || type == "BOOL") return "integer"
        if (type == "DWORD" || type == "UINT") return "cardinal"
        if (type == "HWND") return "hwnd"
        if (type == "QVTServiceConfig*") return "var tvelmoraserviceconfig"
        if (type == "const QVTServiceConfigChange*") return "var tvelmoraserviceconfigchange"
        return "UNMAPPED(" type ")"
    }
    {
        match($0, /\(.*\)/); args = substr($0, RSTART + 1, RLENGTH - 2)
        split($0, head, " "); result = head[1]; name = head[3]; sub(/\(.*/, "", name)
        if (args ~ /^MSIHANDLE [A-Za-z]+$/) next
        n = split(args, list, ",")
        out = ""
        for (i = 1; i <= n; i++) {
            arg = list[i]; gsub(/^ +| +$/, "", arg)
            pname = arg; sub(/.*[ *]/, "", pname)
            ptype = substr(arg, 1, length(arg) - length(pname)); gsub(/ +$/, "", ptype); gsub(/ \*/, "*", ptype)
            t = pascal(ptype)
            if (t ~ /^var /) { out = out (i > 1 ? ";" : "") "var " tolower(pname) ":" substr(t, 5) }
            else out = out (i > 1 ? ";" : "") tolower(pname) ":" t
        }
        kind = result == "void" ? "procedure" : "function"
        print kind " velmora_" tolower(name) "(" out ")" (result == "void" ? "" : ":" pascal(result)) \
            ";external'\''" name "@files:Velmora.dll stdcall delayload'\'';"
    }' <<<"$declarations" | sort)
[ "$(grep -c . <<<"$expected")" -eq 35 ] || fail "the header has $(grep -c . <<<"$expected") direct calls, not 35"

# The include's external declarations in the same form: comments dropped, each declaration joined up
# to its external clause, groups of parameters ("A, B: T") written one by one.
actual=$(sed 's|//.*||' "$iss" | awk '
    /^(function|procedure) / { text = ""; collecting = 1 }
    collecting { text = text " " $0 }
    collecting && /^(var|begin|const|type)([ \t]|$)/ { collecting = 0 }
    collecting && /external *'\''[^'\'']*'\'' *;/ {
        collecting = 0
        gsub(/[ \t]+/, " ", text); gsub(/^ | $/, "", text)
        ext = text; sub(/.*external */, "", ext); gsub(/ *; *$/, ";", ext)
        decl = text; sub(/ *external.*/, "", decl)
        kind = decl; sub(/ .*/, "", kind)
        name = decl; sub(/^[a-z]+ /, "", name); sub(/[ (:;].*/, "", name)
        params = ""
        if (match(decl, /\(.*\)/)) params = substr(decl, RSTART + 1, RLENGTH - 2)
        rest = decl; sub(/^[^)]*\)/, "", rest); if (index(decl, "(") == 0) { rest = decl; sub(/^[a-z]+ [A-Za-z0-9_]+/, "", rest) }
        gsub(/[ ;]/, "", rest)
        out = ""
        n = split(params, groups, ";")
        for (g = 1; g <= n; g++) {
            group = groups[g]; gsub(/^ +| +$/, "", group)
            prefix = ""
            if (group ~ /^(var|const) /) { prefix = substr(group, 1, index(group, " ")); group = substr(group, index(group, " ") + 1) }
            type = group; sub(/.*: */, "", type)
            names = group; sub(/ *:.*/, "", names)
            m = split(names, each, ",")
            for (k = 1; k <= m; k++) {
                pn = each[k]; gsub(/ /, "", pn)
                out = out (out == "" ? "" : ";") prefix pn ":" type
            }
        }
        print tolower(kind " " name "(" out ")" rest) ";external" ext
    }' | sort)
compare "the declarations" "$expected" "$actual"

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

[ "$failed" -eq 0 ] && echo "$(grep -c . <<<"$actual") declarations and $(grep -c . <<<"$iss_records") records agree"
[ "$failed" -eq 0 ]
