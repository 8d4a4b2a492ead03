#!/usr/bin/env bash
# Lays out links in the prefix's drive, from outside (Wine 8 cannot make a Windows link), and runs the
# Links suite on them. usage: links.sh TEST-PROGRAM DLL
#   C:\velmora-links\data\webupdate   -> ..\elsewhere (a link to a directory)
#   C:\velmora-links\file-link.ini    -> victim.ini  (a link to a file)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
velmora_wine_program "$1" "$2"
root="$WINEPREFIX/drive_c/velmora-links"
rm -rf "$root"
mkdir -p "$root/data" "$root/elsewhere"
ln -s ../elsewhere "$root/data/webupdate"
echo victim >"$root/victim.ini"
ln -s victim.ini "$root/file-link.ini"
cd "$(dirname "$program")"
status=0
velmora_with_display "$here/run_wine_inner.sh" "$program" Links || status=$?
echo "in ${root#"$WINEPREFIX/"}/elsewhere after the run: $(ls -A "$root/elsewhere" | tr '\n' ' ')"
rm -rf "$root"
exit $status
