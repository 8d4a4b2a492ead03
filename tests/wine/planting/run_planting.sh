#!/usr/bin/env bash
# DLL planting under Wine: stand-ins of the system DLLs that are no KnownDLLs (planting/marker_dll.c)
# are planted beside each host, Wine is told to prefer such a native copy, and then no stand-in may be
# loaded and the library's calls must reach the system's DLLs.
# usage: run_planting.sh PLANTING-DIR DLL VELCALL
#   PLANTING-DIR: the built loader_host.exe, linked_host.exe and markers/; DLL and VELCALL: the
#   Velmora.dll and velcall.exe to try (any build of them)
set -uo pipefail
bin=$(realpath "$1")
dll=$(realpath "$2")
velcall=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../wine_env.sh"
velmora_wine_prefix
planted="msi version netapi32 secur32 wtsapi32 cabinet dnsapi"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;${planted// /,}=n,b"
root="$WINEPREFIX/drive_c/planting"
rm -rf "$root"
mkdir -p "$root"
failures=0

fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The Windows form of a path below drive_c.
windows_path()
{
    local rest=${1#"$WINEPREFIX/drive_c/"}
    echo "C:\\${rest//\//\\}"
}

# plant DIR NAME...: stand-ins of these names in DIR
plant()
{
    local dir=$1 name
    shift
    mkdir -p "$dir"
    for name in "$@"; do cp "$bin/markers/$name.dll" "$dir/"; done
}

# markers LABEL: a failure for every stand-in that a process loaded, with the program that loaded it
markers()
{
    local marker name who
    while IFS= read -r marker; do
        name=$(basename "$marker" .loaded)
        who=$(tr -d '\r' <"$marker" | sort -u | paste -sd ' ')
        rm -f "$marker"
        # Wine's own user32 imports version.dll (Windows' does not, and is a KnownDLL), so there a planted
        # version.dll is Wine's doing: the checks of the library's version call (the product name of the
        # system's kernel32.dll) show whether the library's calls went to it.
        if [ "${name,,}" = version.dll ] && [ "$user32_loads_version" = yes ]; then
            echo "    (the planted version.dll was loaded, as Wine's user32 loads it in any program)"
            continue
        fi
        fail "$1: the planted $name was loaded by $who"
    done < <(find "$root" -name '*.loaded')
}

# run LABEL DIR PROGRAM ARG...: runs the program with DIR as the current directory; its output is shown
# and kept in $out, and a nonzero exit code (the number of failed checks) is a failure
run()
{
    local label=$1 dir=$2 status
    shift 2
    echo "== $label"
    out=$(cd "$dir" && wine "$@" 2>&1 | tr -d '\r'; exit "${PIPESTATUS[0]}")
    status=$?
    echo "$out" | sed 's/^/    /'
    [ "$status" = 0 ] || fail "$label: exit code $status"
    markers "$label"
}

# Whether this Wine's user32 alone pulls in a planted version.dll: a program that loads only user32.
user32_loads_version=no
plant "$root/control" version
cp "$bin/loader_host.exe" "$root/control/"
(cd "$root/control" && wine loader_host.exe user32) || fail "the control program could not load user32.dll"
if [ -f "$root/control/version.dll.loaded" ]; then
    user32_loads_version=yes
    echo "note: Wine's user32 loads a planted version.dll by itself"
fi
rm -rf "$root/control"

# Three plantings: every name; the two that only the system's msi.dll and netapi32.dll import, which
# a load of those by a searched name (or by full path without the altered search path) pulls in from
# beside the host; and, for the service query's check (secur32.dll, at first use), every name but
# netapi32 and dnsapi: Wine's own secur32, loaded from the system folder on its own, pulls in a
# planted netapi32.dll (Windows' does not), which would say nothing about the library.
for set in all transitive service; do
    service=
    case $set in
        all) names=$planted ;;
        transitive) names="cabinet dnsapi" ;;
        service) names="msi version secur32 wtsapi32 cabinet" service=service ;;
    esac
    base="$root/$set"

    # A program that loads the DLL by full path from another folder.
    plant "$base/h1/app" $names
    mkdir -p "$base/h1/lib" && cp "$dll" "$base/h1/lib/Velmora.dll"
    cp "$bin/loader_host.exe" "$base/h1/app/"
    run "$set: LoadLibraryA by full path from another folder" "$base/h1/app" \
        loader_host.exe full "$(windows_path "$base/h1/lib/Velmora.dll")" $service
    [ "$set" = all ] && product=$(sed -n 's/.*the system.s version.dll reads "\(.*\)"$/\1/p' <<<"$out")

    # The same with the DLL in the program's folder.
    plant "$base/h2" $names
    cp "$bin/loader_host.exe" "$base/h2/"
    cp "$dll" "$base/h2/Velmora.dll"
    run "$set: LoadLibraryA, the DLL in the program's folder" "$base/h2" \
        loader_host.exe full "$(windows_path "$base/h2/Velmora.dll")" $service

    # A program in a clean folder that loads the DLL with the altered search path from a temp-like
    # folder holding the stand-ins, as a plugin host that extracts to a temp folder does.
    plant "$base/h3/temp" $names
    cp "$dll" "$base/h3/temp/Velmora.dll"
    mkdir -p "$base/h3/clean" && cp "$bin/loader_host.exe" "$base/h3/clean/"
    run "$set: LOAD_WITH_ALTERED_SEARCH_PATH from a temp folder" "$base/h3/clean" \
        loader_host.exe altered "$(windows_path "$base/h3/temp/Velmora.dll")" $service

    # A C program linked with the import library.
    plant "$base/h4" $names
    cp "$bin/linked_host.exe" "$base/h4/"
    cp "$dll" "$base/h4/Velmora.dll"
    run "$set: linked with libVelmora.dll.a" "$base/h4" linked_host.exe $service

    # velcall.exe: a direct call and a session action.
    plant "$base/h5" $names
    cp "$velcall" "$base/h5/velcall.exe"
    cp "$dll" "$base/h5/Velmora.dll"
    run "$set: velcall GetFileVersionProductName" "$base/h5" \
        velcall.exe GetFileVersionProductName 'C:\windows\system32\kernel32.dll' buf:260
    grep -qxF 'result: 1 (TRUE)' <<<"$out" || fail "$set: velcall's GetFileVersionProductName did not succeed"
    if [ -n "${product:-}" ]; then
        grep -qxF "buf (argument 2): \"$product\"" <<<"$out" ||
            fail "$set: velcall's GetFileVersionProductName did not give \"$product\""
    fi
    run "$set: velcall GenerateTavikInstallationId" "$base/h5" \
        velcall.exe --prop TAVIK_INSTALL_ID=BEFORE GenerateTavikInstallationId
    grep -qxF 'result: 0 (ERROR_SUCCESS; the installer goes on)' <<<"$out" ||
        fail "$set: velcall's session action did not succeed"
    grep -qx 'property TAVIK_INSTALL_ID: "BEFORE" -> ".\+"' <<<"$out" ||
        fail "$set: velcall's session action set no installation identifier"
done
[ -n "${product:-}" ] || fail "the system's version.dll read no product name of kernel32.dll"

# velcall.exe's own static imports: KnownDLLs only (its msi.dll is loaded from the system folder).
known="kernel32.dll advapi32.dll user32.dll shell32.dll ole32.dll oleaut32.dll msvcrt.dll"
for import in $(llvm-readobj --coff-imports "$velcall" |
    awk '/^[A-Za-z]+ \{/ { kind = $1 } kind == "Import" && /^ *Name: / { print tolower($2) }'); do
    case " $known " in
        *" $import "*) ;;
        *) fail "velcall.exe imports $import, which is no KnownDLL" ;;
    esac
done

wineserver -w || true
rm -rf "$root"
if [ "$failures" -gt 0 ]; then
    echo "$failures planting check(s) failed"
    exit 1
fi
echo "the library loaded no stand-in, and its calls reached the system's DLLs"
