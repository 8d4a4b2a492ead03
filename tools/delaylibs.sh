#!/usr/bin/env bash
# Makes an import library lib<dll>_delay.a for each DLL of late_load_table.h, from a module-definition
# file written from the same table (dll.def beside it), in OUTDIR. The linker delay-loads them
# (--delayload): lld does so only for short import libraries, which llvm-dlltool writes; the long ones
# of mingw-w64 and GNU dlltool it links as plain static imports, without a word.
# usage: delaylibs.sh late_load_table.h OUTDIR [C compiler] [llvm-dlltool]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
table=$1
out=$2
cc=${3:-i686-w64-mingw32-gcc}
dlltool=${4:-llvm-dlltool}
mkdir -p "$out"
list=$("$here/late_load_list.sh" "$table" "$cc")
for dll in $(awk '{print $1}' <<<"$list" | sort -u); do
    def="$out/$dll.def"
    {
        echo "LIBRARY $dll.dll"
        echo "EXPORTS"
        awk -v dll="$dll" '$1 == dll {print "    " $2 "@" $3}' <<<"$list"
    } >"$def.new"
    # Rewritten only when changed, so that an unchanged table relinks nothing.
    if ! cmp -s "$def.new" "$def"; then mv "$def.new" "$def"; else rm "$def.new"; fi
    # -k: the DLL's names are undecorated; the callers' references keep their @bytes.
    "$dlltool" -m i386 -k -d "$def" -l "$out/lib${dll}_delay.a"
done
