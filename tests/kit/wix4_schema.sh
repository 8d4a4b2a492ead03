#!/usr/bin/env bash
# The WiX 4+ files against the WiX 4+ schema (xmllint): each file as it is, and each file that
# includes another (<?include NAME ?>, NAME looked up beside the file, then in INCLUDE-DIR) with
# the include's content in place of the instruction, as WiX's preprocessor gives it to the compiler:
# the schema checks an include's elements only laxly, the package or fragment around them strictly.
# Then the check itself: the first BinaryRef of the include turned into WiX 3's BinaryKey must fail.
# usage: wix4_schema.sh SCHEMA INCLUDE-DIR FILE...
set -euo pipefail
export LC_ALL=C
schema=$1
include_dir=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# validate FILE [NAME]: 0 when FILE validates; xmllint's messages on failure.
validate()
{
    if xmllint --noout --schema "$schema" "$1" >"$work/xmllint.out" 2>&1; then return 0; fi
    cat "$work/xmllint.out"
    return 1
}

# expand FILE: FILE with each <?include NAME ?> replaced by the children of NAME's <Include>.
expand()
{
    local file=$1 dir names name found
    dir=$(dirname "$file")
    names=$(xmllint --xpath '//processing-instruction("include")' "$file" | sed -n 's/^<?include \([^ ?]*\) *?>$/\1/p')
    cp "$file" "$work/expanded.xml"
    for name in $names; do
        found=
        for d in "$dir" "$include_dir"; do
            [ -f "$d/$name" ] && { found=$d/$name; break; }
        done
        [ -n "$found" ] || { echo "no $name beside $file or in $include_dir"; return 1; }
        # The children, comments and processing instructions of the root, without its namespace
        # declaration: they take the one of the element they land in.
        xmllint --xpath '/*/node()' "$found" >"$work/content.xml"
        # Not in comments, where the kit's files show their use.
        awk -v name="$name" -v content="$work/content.xml" '
            !comment && $0 ~ "^ *<[?]include " name " *[?]> *$" {
                while ((getline line < content) > 0) print line; next }
            /<!--/ && !/-->/ { comment = 1 }
            comment && /-->/ { comment = 0 }
            { print }' "$work/expanded.xml" >"$work/next.xml"
        mv "$work/next.xml" "$work/expanded.xml"
    done
}

for file in "$@"; do
    if validate "$file"; then echo "valid: $file"; else fail "$file does not validate"; fi
    if xmllint --xpath '//processing-instruction("include")' "$file" >/dev/null 2>&1; then
        if expand "$file" && validate "$work/expanded.xml"; then
            echo "valid with its includes: $file"
        else
            fail "$file with its includes does not validate"
        fi
    fi
done

# A WiX 3 attribute in the include fails the check.
for file in "$@"; do
    case $file in *.wxi) ;; *) continue ;; esac
    sed '0,/\(<CustomAction Id="[^"]*" \)BinaryRef=/s//\1BinaryKey=/' "$file" >"$work/wix3-attribute.wxi"
    cmp -s "$file" "$work/wix3-attribute.wxi" && { fail "$file has no BinaryRef to turn into BinaryKey"; continue; }
    if xmllint --noout --schema "$schema" "$work/wix3-attribute.wxi" >/dev/null 2>&1; then
        fail "$file with BinaryKey still validates"
    else
        echo "BinaryKey in $file fails the check: ok"
    fi
done

echo "$failures failed"
[ "$failures" -eq 0 ]
