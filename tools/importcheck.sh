#!/usr/bin/env bash
# Checks the imports of a built image that loads system DLLs at first use (Velmora.dll, velcall.exe):
# its static imports are KnownDLLs only, no compiler runtime DLL is imported or loaded at first use,
# the delay-import directory (data directory 13) is filled, no DLL is imported both statically and at
# first use, and the delay imports are exactly those of the SOURCEs. Prints both lists.
# usage: importcheck.sh IMAGE [SOURCE...]
#   SOURCE: late_load_table.h, or the module-definition file of one delay-loaded DLL ("LIBRARY x.dll",
#           then its functions, stdcall names with @bytes)
# The exit code is the number of problems found.
set -uo pipefail
image=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
readobj=${READOBJ:-llvm-readobj}
# KnownDLLs: the loader takes them from the system folder whatever lies beside the host.
allowed=" kernel32.dll user32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll msvcrt.dll "
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
lines() { [ -z "$1" ] || echo "$1"; } # none for an empty list

headers=$("$readobj" --file-headers "$image") || { echo "cannot read the headers of $image"; exit 1; }
listing=$("$readobj" --coff-imports "$image") || { echo "cannot read the imports of $image"; exit 1; }

# A compiler's runtime DLL is no system DLL: a custom-action DLL that needs one fails to load.
runtime_dll() { [[ "$1" == libgcc* || "$1" == libstdc++* || "$1" == libwinpthread* || "$1" == msvcp* ||
    "$1" == vcruntime* || "$1" == ucrtbase* || "$1" == api-ms-win-crt-* || "$1" == libc++* ]]; }

imports=$(awk '/^[A-Za-z]+ \{/ {kind = $1} kind == "Import" && /^  Name:/ {print tolower($2)}' <<<"$listing")
for lib in $imports; do
    if runtime_dll "$lib"; then
        fail "imports the compiler runtime DLL $lib"
    elif [[ "$allowed" != *" $lib "* ]]; then
        fail "statically imports $lib, which is no KnownDLL (load it at first use)"
    fi
done

# The delay-import directory names the descriptors, from which the DLL's readers (and the loader's
# tools) learn what is loaded at first use. A linker that leaves it empty still links working thunks.
rva=$(awk '/DelayImportDescriptorRVA:/ {print $2}' <<<"$headers")
size=$(awk '/DelayImportDescriptorSize:/ {print $2}' <<<"$headers")
if [ -z "$rva" ] || [ $((rva)) -eq 0 ] || [ $((size)) -eq 0 ]; then
    fail "the delay-import directory (data directory 13) is empty: RVA ${rva:-none}, size ${size:-none}"
fi

# "dll function" a line, from the delay-import table.
delayed=$(awk '
    /^DelayImport \{/ {on = 1; next}
    /^Import \{/ {on = 0}
    on && /^  Name:/ {lib = tolower($2)}
    on && /Symbol:/ {print lib, $2}' <<<"$listing" | sort)
for lib in $(awk '{print $1}' <<<"$delayed" | sort -u); do
    if runtime_dll "$lib"; then fail "loads the compiler runtime DLL $lib at first use"; fi
    # A DLL imported both ways is loaded at start by its static import, wherever the loader finds
    # it: the load at first use would guard nothing.
    if grep -qx "$lib" <<<"$imports"; then fail "$lib is imported statically as well as at first use"; fi
done

if [ $# -gt 0 ]; then
    listed=$(for source in "$@"; do
        case $source in
        *.def) awk 'toupper($1) == "LIBRARY" {gsub(/"/, "", $2); lib = tolower($2)}
                    /^EXPORTS/ {on = 1; next}
                    on && NF && $1 !~ /^;/ {sub(/@[0-9]+$/, "", $1); print lib, $1}' "$source" ;;
        *) "$here/late_load_list.sh" "$source" | awk '{print tolower($1) ".dll", $2}' ;;
        esac
    done | sort)
    if [ "$delayed" != "$listed" ]; then
        fail "the delay-import table differs from $(for s in "$@"; do basename "$s"; done | tr '\n' ' ')(< the image, > the sources):"
        diff <(lines "$delayed") <(lines "$listed") | grep '^[<>]' | sed 's/^/    /'
    fi
fi

echo "imports: $(tr '\n' ' ' <<<"$imports")"
echo "loaded at first use from the system folder:"
lines "$delayed" | awk '{fns[$1] = fns[$1] " " $2} END {for (lib in fns) print "    " lib ":" fns[lib]}' | sort
# (At most 100, to stay an exit code.)
exit $((failures > 100 ? 100 : failures))
