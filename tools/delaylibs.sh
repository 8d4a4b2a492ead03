#!/usr/bin/env bash
# Makes a delay-load import library lib<dll>_delay.a for each DLL of late_load_table.h, from a
# module-definition file written from the same table (dll.def beside it), in OUTDIR.
# usage: delaylibs.sh late_load_table.h OUTDIR [C compiler] [dlltool]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
table=$1
out=$2
cc=${3:-i686-w64-mingw32-gcc}
dlltool=${4:-i686-w64-mingw32-dlltool}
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
    # --kill-at: the DLL's names are undecorated; the callers' references keep their @bytes.
    "$dlltool" --kill-at --input-def "$def" --dllname "$dll.dll" --output-delaylib "$out/lib${dll}_delay.a"
done
