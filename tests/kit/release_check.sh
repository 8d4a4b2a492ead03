#!/usr/bin/env bash
# The release twice from clean build directories: byte for byte the same DLL, velcall.exe, import
# libraries and zip; the zip holds the kit, its examples, the change log and the checksums, and the
# commands of its README.txt build the examples from the unpacked zip alone (readme_commands.sh).
# Then signed with a certificate made for this run: the signatures verify, a changed byte does not,
# and the signed DLL still passes dllcheck; and signed once more with time stamps from a
# time-stamping server on the loopback (tsa_server.py). The README names every option of --help.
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
tsa_pid=
trap '[ -z "$tsa_pid" ] || kill "$tsa_pid" 2>/dev/null; rm -rf "$work/cert"' EXIT

options=$("$root/tools/release.sh" --help | sed -n 's/^  \(-[-a-z]*\).*/\1/p')
[ "$(wc -l <<<"$options")" -ge 6 ] || fail "release.sh --help lists: $options"
for option in $options; do
    grep -q -- "\`$option" "$root/README.md" || fail "the README does not name release.sh's $option"
done

for side in a b; do
    "$root/tools/release.sh" --build-dir "$work/build-$side" --out "$work/out-$side" >"$work/release-$side.log" 2>&1 ||
        { cat "$work/release-$side.log"; echo "FAILED: release in build-$side"; exit 1; }
done
for f in Velmora.dll velcall.exe libVelmora.dll.a Velmora.lib velmora_rollback.exe; do
    cmp "$work/build-a/$f" "$work/build-b/$f" && echo "same: $f" || fail "$f differs between the two builds"
done
cmp "$work/out-a/$name.zip" "$work/out-b/$name.zip" && echo "same: $name.zip" || fail "the zips differ"

mkdir "$work/unsigned"
(cd "$work/unsigned" && unzip -q "$work/out-a/$name.zip")
pkg=$work/unsigned/$name
expected="CHANGELOG.md LICENSE README.txt SHA256SUMS Velmora.def Velmora.dll docs/exports.md examples/c/build_clang_lld.sh
examples/c/velmora_example.c examples/inno/Example.iss examples/nsis/example.txt examples/nsis/velmora_example.nsi
examples/wix/example.txt examples/wix/velmora_example.wxs examples/wix4/ExampleReadme.txt examples/wix4/Product.wxs
include/velmora.h inno/Velmora.iss inno/VelmoraUninstall.iss lib/Velmora.lib lib/libVelmora.dll.a nsis/Velmora.nsh
velcall.exe wix/Velmora.wxi wix/Velmora.wxs wix/velmora_rollback.c wix/velmora_rollback.exe wix4/Velmora.wxi wix4/Velmora.wxs
wix4/schema/LICENSE.TXT wix4/schema/README.md wix4/schema/wix.xsd"
listed=$(cd "$pkg" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
[ "$listed" = "$(echo $expected) " ] || fail "the zip holds: $listed"
(cd "$pkg" && sha256sum --quiet -c SHA256SUMS) && echo "SHA256SUMS: ok" || fail "SHA256SUMS does not match"
cmp "$pkg/Velmora.dll" "$work/build-a/Velmora.dll" || fail "the zip's DLL is not the built one"
cmp "$pkg/wix/velmora_rollback.exe" "$work/build-a/velmora_rollback.exe" || fail "the zip's velmora_rollback.exe is not the built one"
grep -q '^MIT License' "$pkg/LICENSE" || fail "the zip's LICENSE is not the MIT licence"
grep -F "Velmora.dll $version:" "$pkg/README.txt" >/dev/null || fail "the readme does not name version $version"
if osslsigncode verify -in "$pkg/Velmora.dll" >/dev/null 2>&1; then fail "the unsigned DLL carries a signature"; fi
grep -q "^## $version\$" "$pkg/CHANGELOG.md" || fail "the change log has no section for $version"

# README.txt's commands, from a zip unpacked anew, as a setup author on Linux runs them.
"$root/tests/kit/readme_commands.sh" "$work/out-a/$name.zip" "$work/readme" && echo "README.txt's commands: ok" ||
    fail "README.txt's commands"
# No WiX 4 toolset here: the zip's WiX 4+ files and example, with the include from the zip's wix4/,
# against the zip's schema, the project's copy with its licence.
cmp "$pkg/wix4/schema/wix.xsd" "$root/tests/kit/wix4/wix.xsd" || fail "the zip's WiX 4+ schema is not the project's"
grep -q '^Microsoft Reciprocal License (MS-RL)' "$pkg/wix4/schema/LICENSE.TXT" || fail "the zip's WiX 4+ schema has no licence"
"$root/tests/kit/wix4_schema.sh" "$pkg/wix4/schema/wix.xsd" "$pkg/wix4" "$pkg/wix4/Velmora.wxi" "$pkg/wix4/Velmora.wxs" \
    "$pkg/examples/wix4/Product.wxs" >"$work/wix4.log" 2>&1 && echo "the zip's WiX 4+ files and example: valid" ||
    { cat "$work/wix4.log"; fail "the zip's WiX 4+ files"; }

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
[ -f "$work/signed-1/$name-signed.zip" ] || fail "the signed zip is not named $name-signed.zip"
cmp "$work/signed-1/$name-signed.zip" "$work/signed-2/$name-signed.zip" && echo "same: signed $name.zip" ||
    fail "two signed zips differ"
mkdir "$work/signed"
(cd "$work/signed" && unzip -q "$work/signed-1/$name-signed.zip")
spkg=$work/signed/$name
for f in Velmora.dll velcall.exe wix/velmora_rollback.exe; do
    if osslsigncode verify -CAfile "$work/cert/cert.pem" -in "$spkg/$f" >"$work/verify.log" 2>&1; then
        echo "signature verifies: $f"
    else
        cat "$work/verify.log"
        fail "the signature of $f does not verify"
    fi
done
cmp -s "$spkg/Velmora.dll" "$pkg/Velmora.dll" && fail "the signed DLL is the unsigned one"
(cd "$spkg" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS of the signed release does not match"
"$root/tools/dllcheck.sh" "$spkg/Velmora.dll" "$root/src/framework/Velmora.def" "$version" \
    "$root/src/framework/late_load_table.h" >"$work/dllcheck.log" 2>&1 &&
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

# Time stamps from a server on the loopback: its own certificate, made for this run.
tsa=$work/cert/tsa
mkdir "$tsa"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Velmora release check TSA" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=critical,timeStamping" \
    -keyout "$tsa/key.pem" -out "$tsa/cert.pem" 2>/dev/null
echo 01 >"$tsa/serial"
cat >"$tsa/tsa.cnf" <<EOF
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $tsa/serial
signer_cert = $tsa/cert.pem
certs = $tsa/cert.pem
signer_key = $tsa/key.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha1
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
python3 "$root/tests/kit/tsa_server.py" "$tsa/tsa.cnf" "$tsa/port" &
tsa_pid=$!
for _ in $(seq 50); do [ -s "$tsa/port" ] && break; sleep 0.1; done
"$root/tools/release.sh" --keep-build --build-dir "$work/build-b" --out "$work/stamped" \
    --sign "$work/cert/cert.pem" "$work/cert/key.pem" -ts "http://127.0.0.1:$(cat "$tsa/port")/" \
    >"$work/release-stamped.log" 2>&1 || { cat "$work/release-stamped.log"; fail "time-stamped release"; }
# One request for each signed file.
requests=$( (wc -l <"$tsa/port.log") 2>/dev/null || echo 0)
[ "$requests" -eq 3 ] || fail "the time-stamping server answered $requests requests, not 3"
mkdir "$work/stamped-unzipped"
(cd "$work/stamped-unzipped" && unzip -q "$work/stamped/$name-signed.zip")
for f in Velmora.dll velcall.exe wix/velmora_rollback.exe; do
    osslsigncode verify -CAfile "$work/cert/cert.pem" -TSA-CAfile "$tsa/cert.pem" \
        -in "$work/stamped-unzipped/$name/$f" >"$work/verify-stamped.log" 2>&1 || true
    if grep -q 'Timestamp Server Signature verification: ok' "$work/verify-stamped.log" &&
        grep -q '^Signature verification: ok' "$work/verify-stamped.log"; then
        echo "signature and time stamp verify: $f"
    else
        cat "$work/verify-stamped.log"
        fail "the time-stamped signature of $f does not verify"
    fi
done

echo "$failures failed"
[ $failures -eq 0 ]
