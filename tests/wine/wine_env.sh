# Shared Wine settings for the test scripts (sourced).
# A private prefix made for the run, no Mono or Gecko set-up, no debug noise.
export WINEDEBUG=-all
# VELMORA_WINE_DLLOVERRIDES adds a suite's own (netapi32=d: a system DLL that does not load).
export WINEDLLOVERRIDES="mscoree,mshtml=${VELMORA_WINE_DLLOVERRIDES:+;$VELMORA_WINE_DLLOVERRIDES}"
# VELMORA_WINEARCH=win64 runs the same 32-bit programs in a 64-bit prefix, under WOW64.
export WINEARCH=${VELMORA_WINEARCH:-win32}
# Wine takes the ANSI code page and the code page of Unix file names from the locale, so the caller's
# environment must not choose them: a bare POSIX locale cannot even name a file with an umlaut.
# VELMORA_WINE_LOCALE runs a suite in another locale on purpose (ja_JP.UTF-8 gives code page 932).
export LC_ALL=${VELMORA_WINE_LOCALE:-C.UTF-8}
export LANG=$LC_ALL
unset LANGUAGE
# Wine reads TZ when its server starts: the POSIX form keeps Wine and the C runtime in agreement.
export TZ=${VELMORA_WINE_TZ:-UTC0}

velmora_wine_prefix()
{
    if [ -z "${WINEPREFIX:-}" ]; then
        # A prefix is made for one architecture: the default one of a 64-bit run has its own name.
        local kind=
        [ "$WINEARCH" = win64 ] && kind=-win64
        export WINEPREFIX="${VELMORA_WINE_PREFIX:-${TMPDIR:-/tmp}/velmora-wine-prefix-$(id -u)$kind}"
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w || true
    fi
}

# A script's TEST-PROGRAM DLL arguments: absolute paths in $program and $dll, the prefix made, and the
# DLL copied beside the program, where the checks load it from.
velmora_wine_program()
{
    program=$(realpath "$1")
    dll=$(realpath "$2")
    velmora_wine_prefix
    cp "$dll" "$(dirname "$program")/Velmora.dll"
}

# The kit scripts' Velmora.dll FIXTURE-DIR WORK-DIR arguments: absolute paths in $dll, $fixtures and
# $work (made if missing), and the prefix made.
velmora_kit_arguments()
{
    dll=$(realpath "$1")
    fixtures=$(realpath "$2")
    mkdir -p "$3"
    work=$(realpath "$3")
    velmora_wine_prefix
}

# Whether the prefix is a 64-bit one, where the 32-bit programs run under WOW64 (its layout shows it).
velmora_wine_is_64bit()
{
    [ -d "$WINEPREFIX/drive_c/windows/syswow64" ]
}

# velmora_copy_addins FIXTURE-DIR DIR: the test tree's COM servers as the product's Office add-ins in
# DIR (a Unix path): TavikAddin32.dll, and in a 64-bit prefix TavikAddin64.dll as well, which a package
# must ship there (the add-in actions return 2 without it). Prints the file names, one a line.
velmora_copy_addins()
{
    cp "$1/comserver.dll" "$2/TavikAddin32.dll"
    echo TavikAddin32.dll
    if velmora_wine_is_64bit; then
        cp "$1/comserver64.dll" "$2/TavikAddin64.dll"
        echo TavikAddin64.dll
    fi
}

velmora_wine()
{
    wine "$@"
}

# Runs a command on a display, which message boxes need: a virtual X server when there is none.
velmora_with_display()
{
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
        xvfb-run -a "$@"
    else
        "$@"
    fi
}
