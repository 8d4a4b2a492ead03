#!/usr/bin/env bash
# Builds the release: dist/velmora-<version>.zip with the DLL, velcall.exe, the C header, both import
# libraries, the export table, the WiX (3 and 4+, with velmora_rollback.exe), NSIS and Inno Setup
# files, the WiX 4+ schema with its licence (to validate a WiX 4+ source without the toolset), the
# reference, the examples (a WiX package, a WiX 4+ package, an NSIS installer, an Inno Setup script, a
# C program with its clang + lld-link recipe), the change log, the licence, a readme and SHA256SUMS.
#
# The build is clean (the build directory is made anew) and reproducible: the same sources give the
# same bytes, in whatever directory they are built. Dates in the zip are SOURCE_DATE_EPOCH, by
# default the time of the last commit.
#
# usage: tools/release.sh [--build-dir DIR] [--out DIR] [--keep-build] [--sign CERT KEY [-ts URL]]
#   --build-dir DIR  where to build (build/release); it is removed first unless --keep-build
#   --out DIR        where the zip goes (dist)
#   --keep-build     build in the existing build directory
#   --sign CERT KEY  Authenticode-sign Velmora.dll and the programs with osslsigncode (PEM certificate
#                    chain and unencrypted key), signing time SOURCE_DATE_EPOCH: a signed release is
#                    reproducible too. The zip is then velmora-<version>-signed.zip.
#   -ts URL          with --sign: have each signature time-stamped by the RFC 3161 server at URL, so
#                    that it stays valid after the certificate expires (the time stamp is the
#                    server's: such a release is not reproducible)
#   --help           this text
set -euo pipefail
export LC_ALL=C TZ=UTC
umask 022
root=$(cd "$(dirname "$0")/.." && pwd)

build=$root/build/release
out=$root/dist
keep=false
cert= key= tsa=
usage() { sed -n '/^# usage:/,/^[^#]/s/^# \{0,1\}//p' "$0"; }
while [ $# -gt 0 ]; do
    case $1 in
    --build-dir) build=$(realpath -m "$2"); shift 2 ;;
    --out) out=$(realpath -m "$2"); shift 2 ;;
    --keep-build) keep=true; shift ;;
    --sign)
        [ $# -ge 3 ] || { echo "release.sh: --sign needs CERT and KEY" >&2; exit 2; }
        cert=$(realpath -m "$2") key=$(realpath -m "$3")
        for f in "$cert" "$key"; do
            [ -f "$f" ] || { echo "release.sh: no such file: $f" >&2; exit 2; }
        done
        shift 3
        ;;
    -ts | --ts)
        [ $# -ge 2 ] || { echo "release.sh: $1 needs a URL" >&2; exit 2; }
        tsa=$2
        shift 2
        ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
done
[ -z "$tsa" ] || [ -n "$cert" ] || { echo "release.sh: -ts needs --sign" >&2; exit 2; }

version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "release.sh: no version in project() of CMakeLists.txt" >&2; exit 1; }
name=velmora-$version

# The kit's own files, each with its place in the zip; checked before anything is built.
kit=(include/velmora.h:include/velmora.h src/framework/Velmora.def:Velmora.def docs/exports.md:docs/exports.md
     dist/wix/Velmora.wxs:wix/Velmora.wxs dist/wix/Velmora.wxi:wix/Velmora.wxi dist/nsis/Velmora.nsh:nsis/Velmora.nsh
     dist/inno/Velmora.iss:inno/Velmora.iss dist/wix/velmora_rollback.c:wix/velmora_rollback.c CHANGELOG.md:CHANGELOG.md
     examples/wix/velmora_example.wxs:examples/wix/velmora_example.wxs examples/wix/example.txt:examples/wix/example.txt
     examples/nsis/velmora_example.nsi:examples/nsis/velmora_example.nsi examples/nsis/example.txt:examples/nsis/example.txt
     examples/c/velmora_example.c:examples/c/velmora_example.c examples/c/build_clang_lld.sh:examples/c/build_clang_lld.sh
     LICENSE:LICENSE dist/wix4/Velmora.wxi:wix4/Velmora.wxi dist/wix4/Velmora.wxs:wix4/Velmora.wxs
     examples/wix4/Product.wxs:examples/wix4/Product.wxs examples/wix4/ExampleReadme.txt:examples/wix4/ExampleReadme.txt
     dist/inno/VelmoraUninstall.iss:inno/VelmoraUninstall.iss examples/inno/Example.iss:examples/inno/Example.iss
     tests/kit/wix4/wix.xsd:wix4/schema/wix.xsd tests/kit/wix4/LICENSE.TXT:wix4/schema/LICENSE.TXT
     tools/release/wix4_schema_README.md:wix4/schema/README.md)
# What the build makes, each with its place.
built=(Velmora.dll:Velmora.dll velcall.exe:velcall.exe libVelmora.dll.a:lib/libVelmora.dll.a Velmora.lib:lib/Velmora.lib
       velmora_rollback.exe:wix/velmora_rollback.exe)
missing=0
for f in "${kit[@]%%:*}" tools/release/README.txt; do
    [ -f "$root/$f" ] || { echo "release.sh: missing $f" >&2; missing=1; }
done
[ $missing -eq 0 ] || exit 1
grep -q "^## $version\b" "$root/CHANGELOG.md" || { echo "release.sh: CHANGELOG.md has no section ## $version" >&2; exit 1; }
for tool in zip sha256sum ${cert:+osslsigncode}; do
    command -v "$tool" >/dev/null || { echo "release.sh: $tool not found (tools/bootstrap.sh installs it)" >&2; exit 1; }
done

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    # 1980-01-01, the earliest date a zip holds, outside a git checkout.
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)
fi
export SOURCE_DATE_EPOCH

"$root/tools/bootstrap.sh" build
$keep || rm -rf "$build"
# The build itself is reproducible without it (ld would take it for the link time stamp).
env -u SOURCE_DATE_EPOCH cmake --preset dll -S "$root" -B "$build" >/dev/null
env -u SOURCE_DATE_EPOCH cmake --build "$build" --target Velmora velcall velmora_rollback -j "$(nproc)"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkg=$stage/$name

place()
{
    local from=$1 to=$2
    mkdir -p "$(dirname "$pkg/$to")"
    if [ -n "$cert" ] && [[ "$to" == *.dll || "$to" == *.exe ]]; then
        osslsigncode sign -certs "$cert" -key "$key" -h sha256 -n "TaVik setup custom actions" \
            -time "$SOURCE_DATE_EPOCH" ${tsa:+-ts "$tsa"} -in "$from" -out "$pkg/$to" >/dev/null
    else
        cp "$from" "$pkg/$to"
    fi
}
for f in "${built[@]}"; do place "$build/${f%%:*}" "${f#*:}"; done
for f in "${kit[@]}"; do place "$root/${f%%:*}" "${f#*:}"; done
sed "s/@VERSION@/$version/" "$root/tools/release/README.txt" >"$pkg/README.txt"

(cd "$pkg" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort | xargs sha256sum >SHA256SUMS)

# Fixed modes and dates, files in sorted order, no extra fields (uid, gid, Unix times). A kit file
# that is executable in the sources (a script) keeps its run bit.
find "$pkg" -type f -exec chmod 0644 {} +
for f in "${kit[@]}"; do [ ! -x "$root/${f%%:*}" ] || chmod 0755 "$pkg/${f#*:}"; done
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
mkdir -p "$out"
zipname=$name${cert:+-signed}
zipfile=$out/$zipname.zip
rm -f "$zipfile"
(cd "$stage" && find "$name" -type f | sort | zip -X -D -q "$zipfile" -@)
echo "release: $zipfile"
(cd "$out" && sha256sum "$zipname.zip")
