#!/usr/bin/env bash
# Checks the built DLL: every export is an undecorated name, and the exports are exactly those of the
# module-definition file (which tools/gen_exports.py writes from include/velmora.h), its static imports are KnownDLLs only, the DLLs it loads at first use (its
# delay-import table, which the linker filled) are exactly those of the late-load table and none of
# them is imported statically (importcheck.sh), it is relocatable and no-execute compatible, and the
# version resource names the product and carries the project's version. Prints the late-loaded
# functions.
# usage: dllcheck.sh Velmora.dll Velmora.def [VERSION [late_load_table.h]]
#        (VERSION as in project(), e.g. 1.0.0)
set -uo pipefail
dll=$1
def=$2
version=${3:-}
late_table=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
windres=${WINDRES:-i686-w64-mingw32-windres}
readobj=${READOBJ:-llvm-readobj}

dump=$("$objdump" -p "$dll") || { echo "cannot read $dll"; exit 1; }
failures=0

if ! grep -q 'Magic.*010b' <<<"$dump" && ! grep -q 'PE32$\|pei-i386' <<<"$("$objdump" -f "$dll")"; then
    echo "FAIL: $dll is not a 32-bit PE image"
    failures=$((failures + 1))
fi

exports=$(awk '/\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^[ \t]*\[ *[0-9]+\]/{print $NF; next} on && NF==0{on=0}' <<<"$dump")
defnames=$(awk 'f && NF && $1 !~ /^;/ {print $1} /^EXPORTS/{f=1}' "$def" | sort)

for name in $exports; do
    case "$name" in
        *@*|_*) echo "FAIL: decorated export $name"; failures=$((failures + 1)); continue ;;
    esac
done
if [ "$(sort <<<"$exports")" != "$defnames" ]; then
    echo "FAIL: the exports differ from the module-definition file:"
    diff <(sort <<<"$exports") <(echo "$defnames") | sed 's/^/    /'
    failures=$((failures + 1))
fi
dups=$(sort <<<"$defnames" | uniq -d)
if [ -n "$dups" ]; then echo "FAIL: listed twice in the .def file: $dups"; failures=$((failures + 1)); fi

# Relocatable (ASLR) and no-execute compatible.
headers=$("$readobj" --file-headers "$dll") || { echo "cannot read the headers of $dll"; exit 1; }
for flag in DYNAMIC_BASE NX_COMPAT; do
    if ! grep -q "IMAGE_DLL_CHARACTERISTICS_$flag " <<<"$headers"; then
        echo "FAIL: $flag is missing from the DLL characteristics"
        failures=$((failures + 1))
    fi
done

# The imports: KnownDLLs statically, the other system DLLs at first use through a filled delay-import
# directory, exactly those of the late-load table, from which the loader's hooks and stubs are made.
"$here/importcheck.sh" "$dll" ${late_table:+"$late_table"}
failures=$((failures + $?))

# Version resource: one VERSIONINFO whose numbers and strings agree with the project's version.
resource=$("$windres" -i "$dll" -O rc 2>/dev/null)
value() { sed -n "s/^ *VALUE \"$1\", \"\(.*\)\"\$/\1/p" <<<"$resource" | head -1; }
numbers() { sed -n "s/^ *$1 *\([0-9, ]*\)\$/\1/p" <<<"$resource" | tr -d ' ' | head -1; }
if ! grep -q 'VERSIONINFO' <<<"$resource"; then
    echo "FAIL: $dll has no version resource"
    failures=$((failures + 1))
else
    fileversion=$(numbers FILEVERSION)
    productversion=$(numbers PRODUCTVERSION)
    expected=""
    [ -n "$version" ] && expected=$(awk -F. '{printf "%d,%d,%d,%d", $1, $2, $3, $4}' <<<"$version")
    check_value() { # name expected actual
        if [ "$2" != "$3" ]; then
            echo "FAIL: version resource $1 is '$3', expected '$2'"
            failures=$((failures + 1))
        fi
    }
    check_value ProductName "TaVik" "$(value ProductName)"
    [ -n "$(value FileDescription)" ] || { echo "FAIL: version resource has no FileDescription"; failures=$((failures + 1)); }
    check_value PRODUCTVERSION "$fileversion" "$productversion"
    check_value ProductVersion "$(value FileVersion)" "$(value ProductVersion)"
    if [ -n "$expected" ]; then
        check_value FILEVERSION "$expected" "$fileversion"
        check_value FileVersion "$(tr , . <<<"$expected")" "$(value FileVersion)"
    fi
    echo "version: $fileversion ($(value ProductName): $(value FileDescription))"
fi

# Size: a custom-action DLL travels inside every package; the C++ library's exception classes and
# strings alone would add some 90 KiB.
limit=$((300 * 1024))
size=$(stat -c %s "$dll")
if [ "$size" -ge "$limit" ]; then
    echo "FAIL: $dll is $size bytes, the limit is $limit"
    failures=$((failures + 1))
fi
echo "size: $size bytes"

echo "exports: $(wc -w <<<"$exports")"
if [ "$failures" -ne 0 ]; then
    echo "dll check: $failures problem(s)"
    exit 1
fi
echo "dll check: ok"
