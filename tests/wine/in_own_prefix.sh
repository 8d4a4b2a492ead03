#!/usr/bin/env bash
# in_own_prefix.sh COMMAND [ARG...]: runs a Wine suite whose prefix ($VELMORA_WINE_PREFIX) is its own
# (a locale, a zone, a class registration), then, when the suite passed, ends the prefix's server and
# removes the prefix. A 64-bit prefix takes 1.3 GB and a 32-bit one 0.6 GB: kept, the suites' own
# prefixes held 13 GB after a full run. A failed suite keeps its prefix, to be looked into; a run
# makes the prefix anew when there is none.
set -uo pipefail
"$@"
status=$?
prefix=${VELMORA_WINE_PREFIX:-}
if [ "$status" -eq 0 ] && [ -n "$prefix" ] && [ -f "$prefix/system.reg" ]; then
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
fi
exit "$status"
