#!/usr/bin/env bash
# The reference's C declarations (docs/exports.md, "- **C:**" of each export) are those of
# include/velmora.h, word for word; the compiler checks the header against the definitions.
# usage: header_docs.sh EXPORTS_MD VELMORA_H
set -euo pipefail
export LC_ALL=C
docs=$(grep -oP '^- \*\*C:\*\* `\K[^`]+' "$1" | tr -s ' ' | sort)
# The header's declarations without comments, each joined onto one line.
header=$(sed 's|/\*.*\*/||g' "$2" | awk '
    /^[A-Za-z]+ WINAPI [A-Za-z]+\(/ { line = $0; collecting = 1 }
    collecting && line != $0 { sub(/^[ \t]+/, " "); line = line $0 }
    collecting && /;[ \t]*$/ { print line; collecting = 0 }' | tr -s ' ' | sort)
if [ "$docs" != "$header" ]; then
    echo "docs/exports.md and include/velmora.h declare the exports differently:"
    diff <(echo "$docs") <(echo "$header") || true
    exit 1
fi
echo "$(echo "$header" | grep -c .) declarations agree"
