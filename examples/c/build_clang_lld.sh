#!/usr/bin/env bash
# Builds a C program against Velmora.dll with clang and lld-link (the Microsoft linker's mode), from
# this release alone: the header from include/, the import library lib/Velmora.lib. The start-up code
# and the C runtime (msvcrt.dll) come from mingw-w64, and so do the system's import libraries
# (kernel32, user32, ...): nothing of a Microsoft SDK is needed.
# usage: examples/c/build_clang_lld.sh [SOURCE.c [OUT.exe]]   (default: examples/c/velmora_example.c;
#   OUT.exe: the source's name with .exe, in the current directory)
# Settings, from the environment:
#   MINGW_GCC        the mingw-w64 compiler whose runtime is linked (i686-w64-mingw32-gcc)
#   MINGW_LIB        its library directory (/usr/i686-w64-mingw32/lib)
#   VELMORA_INCLUDE  the directory of velmora.h (include/ of the release)
#   VELMORA_LIB      the import library (lib/Velmora.lib of the release)
set -euo pipefail
release=$(cd "$(dirname "$0")/../.." && pwd)
source=${1:-$release/examples/c/velmora_example.c}
out=${2:-$(basename "$source" .c).exe}
gcc=${MINGW_GCC:-i686-w64-mingw32-gcc}
mingw=${MINGW_LIB:-/usr/i686-w64-mingw32/lib}
include=${VELMORA_INCLUDE:-$release/include}
lib=${VELMORA_LIB:-$release/lib/Velmora.lib}
gcclib=$(dirname "$("$gcc" -print-libgcc-file-name)")
object=${out%.exe}.o
mkdir -p "$(dirname "$out")"
# C99: the header's pre-C11 path.
clang --target=i686-w64-windows-gnu -std=c99 -Wall -Wextra -pedantic -Werror -O2 -I"$include" \
    -c "$source" -o "$object"
# Only Velmora.lib names Velmora.dll's exports: no mingw import library of it is on the line.
# /safeseh:no: mingw-w64's start-up objects carry no SafeSEH table, and lld-link refuses an x86 image
# with SafeSEH when one object lacks it. The start-up code wants ld's name of the image base.
# The C runtime: crt2.o (start-up), libmingw32/libmingwex/libmoldname (mingw's additions), libgcc
# (compiler helpers), libmsvcrt.a (msvcrt.dll). The system's import libraries: advapi32, shell32,
# user32, kernel32.
lld-link /nologo /out:"$out" /machine:x86 /subsystem:console /entry:mainCRTStartup /safeseh:no \
    /alternatename:__image_base__=___ImageBase /libpath:"$mingw" /libpath:"$gcclib" \
    "$mingw/crt2.o" "$mingw/crtbegin.o" "$object" "$lib" \
    libmingw32.a libgcc.a libgcc_eh.a libmoldname.a libmingwex.a libmsvcrt.a \
    libadvapi32.a libshell32.a libuser32.a libkernel32.a "$mingw/crtend.o"
rm -f "$object"
echo "built $out"
