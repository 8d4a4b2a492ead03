#!/usr/bin/env bash
# Runs the Wine test program against the built DLL in a private Wine prefix.
# usage: run_wine.sh TEST-PROGRAM DLL [SUITE]
set -euo pipefail
suite=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
# The DLL is loaded from a Windows path of the prefix so that every check sees it where an installer would.
velmora_wine_program "$1" "$2"
cd "$(dirname "$program")"
velmora_with_display "$here/run_wine_inner.sh" "$program" $suite
