#!/usr/bin/env bash
# Makes the import libraries of Velmora.dll: libVelmora.dll.a for mingw-w64 and Velmora.lib for
# Microsoft's linker (and lld-link).
#
# The DLL exports undecorated names (QVTStartService), but a caller compiled with the WINAPI
# declarations of include/velmora.h references the stdcall symbol _QVTStartService@4. The libraries
# map the one to the other: a .def file with the stack sizes that the compiled definitions carry,
# given to dlltool with --kill-at. (The import library that ld writes beside the DLL names only the
# undecorated symbols, which no WINAPI caller references.)
#
# usage: implib.sh EXPORT_DEF OUT_DIR OBJECT_OR_ARCHIVE...
#   writes OUT_DIR/Velmora-stdcall.def, OUT_DIR/libVelmora.dll.a and OUT_DIR/Velmora.lib
set -euo pipefail
export LC_ALL=C

[ $# -ge 3 ] || { echo "usage: $0 EXPORT_DEF OUT_DIR OBJECT..." >&2; exit 2; }
def=$1 out=$2
shift 2
nm=${VELMORA_NM:-i686-w64-mingw32-nm}
dlltool=${VELMORA_DLLTOOL:-i686-w64-mingw32-dlltool}
llvm_dlltool=${VELMORA_LLVM_DLLTOOL:-llvm-dlltool}
command -v "$llvm_dlltool" >/dev/null ||
    { echo "implib.sh: $llvm_dlltool not found (Debian package llvm; tools/bootstrap.sh installs it)" >&2; exit 1; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
decorated=$out/Velmora-stdcall.def
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The export names, in the table's order: every line of EXPORTS that is not a comment.
awk '/^EXPORTS/ { on = 1; next } on && NF && $1 !~ /^;/ { print $1 }' "$def" >"$tmp/names"
# Every stdcall function the objects define: _Name@N (the compiled resource script has none).
objects=()
for o in "$@"; do [[ "$o" == *.res ]] || objects+=("$o"); done
"$nm" -g --defined-only "${objects[@]}" | awk '$2 == "T" && $3 ~ /^_[A-Za-z0-9_]+@[0-9]+$/ { print substr($3, 2) }' |
    sort -u >"$tmp/defined"

# Each name with its one definition, in the table's order.
awk -F@ 'BEGIN { print "LIBRARY \"Velmora.dll\""; print "EXPORTS" }
    FILENAME == ARGV[1] { symbol[$1] = $0; count[$1]++; next }
    count[$1] != 1 { print "implib.sh: no single stdcall definition of " $1 " in the objects" >"/dev/stderr"; bad = 1 }
    { print symbol[$1] }
    END { exit bad }' "$tmp/defined" "$tmp/names" >"$tmp/decorated.def"
mv "$tmp/decorated.def" "$decorated"

# Reproducible: dlltool names the archive members after its process id unless given a prefix, and
# the library's symbols after the output path as given.
(cd "$tmp" && "$dlltool" --deterministic-libraries -t velmora -k -d "$decorated" -D Velmora.dll \
    -l libVelmora.dll.a)
mv "$tmp/libVelmora.dll.a" "$out/libVelmora.dll.a"
"$llvm_dlltool" -m i386 -k -d "$decorated" -D Velmora.dll -l "$tmp/Velmora.lib"
mv "$tmp/Velmora.lib" "$out/Velmora.lib"
