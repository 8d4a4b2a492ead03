#!/usr/bin/env bash
# Builds the kit's C client the way a Microsoft-toolchain user links it: clang compiles it (as C99,
# the header's pre-C11 path), lld-link links it in its MSVC mode against Velmora.lib. Only the C
# runtime comes from mingw-w64, as there is no Microsoft SDK here.
# usage: link_lld.sh MINGW_GCC CLIENT_SOURCE INCLUDE_DIR VELMORA_LIB OUT_EXE
set -euo pipefail
gcc=$1 source=$2 include=$3 lib=$4 out=$5
mingw=/usr/i686-w64-mingw32/lib
gcclib=$(dirname "$("$gcc" -print-libgcc-file-name)")
mkdir -p "$(dirname "$out")"
object=${out%.exe}.o
clang --target=i686-w64-windows-gnu -std=c99 -Wall -Wextra -pedantic -Werror -O2 -I"$include" \
    -c "$source" -o "$object"
# Only Velmora.lib names Velmora.dll's exports here: no mingw import library is on the line.
# The mingw start-up code wants ld's name of the image base; it has no SafeSEH tables.
lld-link /nologo /out:"$out" /machine:x86 /subsystem:console /entry:mainCRTStartup /safeseh:no \
    /alternatename:__image_base__=___ImageBase /libpath:"$mingw" /libpath:"$gcclib" \
    "$mingw/crt2.o" "$mingw/crtbegin.o" "$object" "$lib" \
    libmingw32.a libgcc.a libgcc_eh.a libmoldname.a libmingwex.a libmsvcrt.a \
    libadvapi32.a libshell32.a libuser32.a libkernel32.a "$mingw/crtend.o"
