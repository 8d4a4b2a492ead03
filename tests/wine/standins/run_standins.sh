#!/usr/bin/env bash
# Runs the COM stand-in checks: registers comstandins.dll (beside the test program) under the system's
# class identifiers of the firewall manager, authorized application, advanced-security policy, rule and
# directory object picker, then runs the checks under a display (the picker's error box needs one).
# The registration replaces Wine's own classes, so the suite has a prefix of its own: give it one that no
# other test uses (VELMORA_WINE_PREFIX; ctest sets <build>/wine-prefix-standins).
# usage: run_standins.sh TEST-PROGRAM DLL
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/wine_env.sh"
velmora_wine_program "$1" "$2"
dir=$(dirname "$program")

server=$(winepath -w "$dir/comstandins.dll" | sed 's/\\/\\\\/g')
reg=$(mktemp --suffix=.reg)
trap 'rm -f "$reg"' EXIT
{
    echo 'REGEDIT4'
    for clsid in 304CE942-6E39-40D8-943A-B913C40C9CD4 EC9846B3-2762-4A6B-A214-6ACB603462D2 \
                 E2B3C97F-6AE1-41AC-817A-F6F92166D7DD 2C5BC43E-3369-4C33-AB0C-BE9469677AF4 \
                 17D6CCD8-3B7B-11D2-B9E0-00C04FD8DBF7; do
        printf '\n[HKEY_CLASSES_ROOT\\CLSID\\{%s}\\InprocServer32]\n@="%s"\n"ThreadingModel"="Apartment"\n' \
            "$clsid" "$server"
    done
} >"$reg"
wine regedit /S "$(winepath -w "$reg")"
wineserver -w

# Freed heap blocks are filled with a pattern and the runtime's BSTR cache is off, so that a string
# freed before it is passed shows as such in the stand-ins.
export WINEDEBUG=-all,warn+heap
export OANOCACHE=1
cd "$dir"
velmora_with_display wine "$program" 'Velmora.dll'
