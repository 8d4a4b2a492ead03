#!/usr/bin/env bash
# The Inno Setup include declares each direct call of the export table once, as Velmora_<export>
# with the parameters, types and result of include/velmora.h, and its two records as the header's
# service records. Both sides are written in one normal form (Pascal names and types without case,
# one parameter per group) and compared. The uninstall include declares the calls an uninstaller
# needs in the same way, as Velmora_U_<export> loaded from {app}, unloads that same path, and names
# nothing that the setup include names, so that a script includes both.
# usage: inno_declarations.sh VELMORA_ISS VELMORA_H EXPORT_TABLE VELMORA_UNINSTALL_ISS
set -euo pipefail
export LC_ALL=C
iss=$1 header=$2 table=$3 uninstall_iss=$4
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

# The direct calls (every export that does not take the installer session) as an include must declare
# them: PREFIX<export> with the external clause '<export>@LOCATION'. A C type without a Pascal
# counterpart here shows up as UNMAPPED.
# expected_declarations PREFIX LOCATION
expected_declarations()
{
    PREFIX=$1 LOCATION=$2 awk '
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
        print kind " " tolower(ENVIRON["PREFIX"] name) "(" out ")" (result == "void" ? "" : ":" pascal(result)) \
            ";external'\''" name "@" ENVIRON["LOCATION"] "'\'';"
    }' <<<"$declarations" | sort
}
expected=$(expected_declarations Velmora_ 'files:Velmora.dll stdcall delayload')
[ "$(grep -c . <<<"$expected")" -eq 35 ] || fail "the header has $(grep -c . <<<"$expected") direct calls, not 35"

# An include's external declarations in the same form: comments dropped, each declaration joined up
# to its external clause, groups of parameters ("A, B: T") written one by one.
# actual_declarations ISS
actual_declarations()
{
    sed 's|//.*||' "$1" | awk '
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
    }' | sort
}
actual=$(actual_declarations "$iss")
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

# The uninstall include: at least the calls that undo what Setup did, each as the header has it.
location='{app}\Velmora.dll stdcall uninstallonly delayload'
uninstall_actual=$(actual_declarations "$uninstall_iss")
names=$(sed -n 's/^[a-z]* velmora_u_\([a-z]*\)(.*/\1/p' <<<"$uninstall_actual")
for needed in QVTStopService QVTDeleteService ControlTavikService WindowsFirewallRemoveApp WindowsFirewallRemoveRule \
    KillProcessesByPath RegSvrDll; do
    grep -qx "$(tr A-Z a-z <<<"$needed")" <<<"$names" || fail "the uninstall include does not declare Velmora_U_$needed"
done
compare "the uninstall declarations" \
    "$(expected_declarations Velmora_U_ "$location" | grep -F -f <(sed 's/.*/ velmora_u_&(/' <<<"$names") || true)" \
    "$uninstall_actual"
unload=$(sed 's|//.*||' "$uninstall_iss" | grep -o "UnloadDLL(ExpandConstant('[^']*'))" || true)
[ "$unload" = "UnloadDLL(ExpandConstant('${location%% *}'))" ] ||
    fail "the uninstall include does not unload ${location%% *}: ${unload:-no UnloadDLL}"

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

[ "$failed" -eq 0 ] && echo "$(grep -c . <<<"$actual") declarations and $(grep -c . <<<"$iss_records") records agree;" \
    "$(grep -c . <<<"$uninstall_actual") uninstall declarations agree"
[ "$failed" -eq 0 ]
