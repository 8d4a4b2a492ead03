#!/usr/bin/env bash
# End to end: builds velmora_e2e.msi with wixl around the built Velmora.dll, then runs every scenario
# of checks/*.sh with `wine msiexec /i ... /qn /l*v` and checks the installer's result, the final
# property values in the verbose log and what the actions left on disk.
# usage: run_e2e.sh DLL WORK-DIR [FAMILY]
set -euo pipefail
dll=$(realpath "$1")
work=$2
only=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../wine_env.sh"
velmora_wine_prefix

mkdir -p "$work"
work=$(realpath "$work")
# wixl wants relative source paths: the package is built where its inputs lie.
cp "$here/velmora_e2e.wxs" "$dll" "$work/"
(cd "$work" && wixl -a x86 -o velmora_e2e.msi velmora_e2e.wxs)
package="$work/velmora_e2e.msi"

. "$here/e2e_lib.sh"

for checks in "$here"/checks/*.sh; do
    family=$(basename "$checks" .sh)
    [ -n "$only" ] && [ "$only" != "$family" ] && continue
    . "$checks"
    current=$family
    "checks_$family"
    uninstall
    echo "done $family"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
