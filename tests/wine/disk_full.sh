#!/usr/bin/env bash
# Runs the DiskFull suite of the Wine test program under a file-size limit of 1 MiB, so that a write
# past it fails as it would on a full disk.
# usage: disk_full.sh TEST-PROGRAM DLL
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
velmora_wine_program "$1" "$2"
source="$WINEPREFIX/drive_c/velmora-wine/disk-full-source"
rm -rf "$source"
mkdir -p "$source"
head -c $((4 << 20)) /dev/zero | tr '\0' 'b' >"$source/big.bin"
# The server and the prefix's own processes write the registry and their files: they are started
# here, without the limit, and the limited program only joins them.
wineserver -w
wineserver -p10
wine cmd /c exit >/dev/null 2>&1
cd "$(dirname "$program")"
status=0
# SIGXFSZ ignored: the write past the limit fails with EFBIG instead of killing the process.
bash -c 'trap "" XFSZ; exec prlimit --fsize=$((1 << 20)) wine "$1" Velmora.dll DiskFull' limited "$program" || status=$?
wineserver -k || true
rm -rf "$source"
exit $status
