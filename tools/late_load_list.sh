#!/usr/bin/env bash
# Prints the late-loaded functions of src/framework/late_load_table.h, one "dll name argbytes" a line,
# sorted, as the C preprocessor reads the table.
# usage: late_load_list.sh late_load_table.h [C compiler]
set -euo pipefail
table=$1
cc=${2:-${CC:-i686-w64-mingw32-gcc}}
printf '#include "%s"\n#define LINE(dll, ret, name, params, bytes, failure) dll name bytes @\nVELMORA_LATE_LOADED(LINE)\n' \
    "$(realpath "$table")" | "$cc" -E -P -x c - | tr '@' '\n' | awk 'NF == 3 {print $1, $2, $3}' | sort
