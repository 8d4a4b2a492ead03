# Shared Wine settings for the test scripts (sourced).
# A private prefix made for the run, no Mono or Gecko set-up, no debug noise.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32
# Wine reads TZ when its server starts: the POSIX form keeps Wine and the C runtime in agreement.
export TZ=${VELMORA_WINE_TZ:-UTC0}

velmora_wine_prefix()
{
    if [ -z "${WINEPREFIX:-}" ]; then
        export WINEPREFIX="${VELMORA_WINE_PREFIX:-${TMPDIR:-/tmp}/velmora-wine-prefix-$(id -u)}"
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w || true
    fi
}

velmora_wine()
{
    wine "$@"
}
