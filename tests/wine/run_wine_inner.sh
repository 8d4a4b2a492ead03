#!/usr/bin/env bash
# The Wine run itself (under a display). usage: run_wine_inner.sh TEST-PROGRAM [SUITE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
velmora_wine_prefix
cd "$(dirname "$1")"
velmora_wine "$1" 'Velmora.dll' ${2:-}
