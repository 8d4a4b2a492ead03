#!/usr/bin/env bash
# The release twice from clean build directories: byte for byte the same DLL, velcall.exe, import
# libraries and zip; the zip holds the kit and its checksums. Then signed with a certificate made for
# this run: the signatures verify, a changed byte does not, and the signed DLL still passes dllcheck.
# usage: release_check.sh WORK_DIR
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(realpath -m "$1")
version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=velmora-$version
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work/cert"' EXIT

for side in a b; do
    "$root/tools/release.sh" --build-dir "$work/build-$side" --out "$work/out-$side" >"$work/release-$side.log" 2>&1 ||
        { cat "$work/release-$side.log"; echo "FAILED: release in build-$side"; exit 1; }
done
for f in Velmora.dll velcall.exe libVelmora.dll.a Velmora.lib; do
    cmp "$work/build-a/$f" "$work/build-b/$f" && echo "same: $f" || fail "$f differs between the two builds"
done
cmp "$work/out-a/$name.zip" "$work/out-b/$name.zip" && echo "same: $name.zip" || fail "the zips differ"

mkdir "$work/unsigned"
(cd "$work/unsigned" && unzip -q "$work/out-a/$name.zip")
pkg=$work/unsigned/$name
expected="README.txt SHA256SUMS Velmora.def Velmora.dll docs/exports.md include/velmora.h inno/Velmora.iss
lib/Velmora.lib lib/libVelmora.dll.a nsis/Velmora.nsh velcall.exe wix/Velmora.wxi wix/Velmora.wxs"
listed=$(cd "$pkg" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
[ "$listed" = "$(echo $expected) " ] || fail "the zip holds: $listed"
(cd "$pkg" && sha256sum --quiet -c SHA256SUMS) && echo "SHA256SUMS: ok" || fail "SHA256SUMS does not match"
cmp "$pkg/Velmora.dll" "$work/build-a/Velmora.dll" || fail "the zip's DLL is not the built one"
grep -F "Velmora.dll $version:" "$pkg/README.txt" >/dev/null || fail "the readme does not name version $version"
if osslsigncode verify -in "$pkg/Velmora.dll" >/dev/null 2>&1; then fail "the unsigned DLL carries a signature"; fi

# A throw-away code-signing certificate; its key never leaves the work directory.
mkdir "$work/cert"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Velmora release check" \
    -addext "keyUsage=digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$work/cert/key.pem" -out "$work/cert/cert.pem" 2>/dev/null
for run in 1 2; do
    "$root/tools/release.sh" --keep-build --build-dir "$work/build-b" --out "$work/signed-$run" \
        --sign "$work/cert/cert.pem" "$work/cert/key.pem" >"$work/release-signed.log" 2>&1 ||
        { cat "$work/release-signed.log"; echo "FAILED: signed release"; exit 1; }
done
cmp "$work/signed-1/$name.zip" "$work/signed-2/$name.zip" && echo "same: signed $name.zip" ||
    fail "two signed zips differ"
mkdir "$work/signed"
(cd "$work/signed" && unzip -q "$work/signed-1/$name.zip")
spkg=$work/signed/$name
for f in Velmora.dll velcall.exe; do
    if osslsigncode verify -CAfile "$work/cert/cert.pem" -in "$spkg/$f" >"$work/verify.log" 2>&1; then
        echo "signature verifies: $f"
    else
        cat "$work/verify.log"
        fail "the signature of $f does not verify"
    fi
done
cmp -s "$spkg/Velmora.dll" "$pkg/Velmora.dll" && fail "the signed DLL is the unsigned one"
(cd "$spkg" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS of the signed release does not match"
"$root/tools/dllcheck.sh" "$spkg/Velmora.dll" "$root/src/framework/Velmora.def" "$version" >"$work/dllcheck.log" 2>&1 &&
    echo "dllcheck of the signed DLL: ok" || { cat "$work/dllcheck.log"; fail "dllcheck of the signed DLL"; }

# One changed byte in the code: the signature no longer verifies.
cp "$spkg/Velmora.dll" "$work/tampered.dll"
byte=$(od -An -tx1 -j4096 -N1 "$work/tampered.dll" | tr -d ' ')
printf "\\x$(printf '%02x' $((0x$byte ^ 0xff)))" | dd of="$work/tampered.dll" bs=1 seek=4096 conv=notrunc status=none
cmp -s "$work/tampered.dll" "$spkg/Velmora.dll" && fail "the byte was not changed"
if osslsigncode verify -CAfile "$work/cert/cert.pem" -in "$work/tampered.dll" >/dev/null 2>&1; then
    fail "a changed DLL still verifies"
else
    echo "a changed byte fails verification: ok"
fi

echo "$failures failed"
[ $failures -eq 0 ]
