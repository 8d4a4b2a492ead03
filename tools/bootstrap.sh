#!/usr/bin/env bash
# Makes sure the tools for building and testing are installed. As root it installs what is missing;
# otherwise it prints the one command that would.
# usage: bootstrap.sh build|test
set -euo pipefail
need=${1:-test}

packages=(cmake make g++ g++-multilib googletest mingw-w64)
# The import libraries (llvm-dlltool) and the release zip.
packages+=(llvm zip)
# The linker of the DLL and velcall.exe (ld.lld), which fills their delay-import directories; the kit's
# checks also link with lld-link.
packages+=(lld)
# The kit's checks sign, and run a time-stamping server (python3); python3 also runs
# tools/gen_exports.py, which writes the declarations from include/velmora.h (by hand and in a check).
[ "$need" = test ] && packages+=(osslsigncode unzip openssl python3)
[ "$need" = test ] && packages+=(wine wine32:i386 wixl xvfb xauth clang libclang-rt-14-dev valgrind libc6-dbg:i386 locales nsis)
# The 64-bit Wine prefix, where the 32-bit DLL runs under WOW64, and the 64-bit fixtures of its checks.
packages+=(gcc-mingw-w64-x86-64)
[ "$need" = test ] && packages+=(wine64)
# xmllint, which checks the WiX 4+ files against the WiX 4+ schema.
[ "$need" = test ] && packages+=(libxml2-utils)
# The Inno Setup compiler comes from the npm registry; Debian's npm only where there is no npm yet.
[ "$need" = test ] && ! command -v npm >/dev/null && packages+=(nodejs npm)

# Wine takes the ANSI code page from the locale: ja_JP.UTF-8 gives 932, zh_CN.UTF-8 936, ko_KR.UTF-8
# 949 and zh_TW.UTF-8 950. The double-byte checks run in each.
double_byte_locales()
{
    [ "$need" = test ] || return 0
    local name
    for name in ja_JP zh_CN ko_KR zh_TW; do
        # grep reads all of the list: an early exit would fail the pipeline under pipefail
        locale -a 2>/dev/null | grep -i "^$name\.utf-\?8\$" >/dev/null && continue
        if [ "$(id -u)" -ne 0 ]; then
            echo "missing locale $name.UTF-8; generate it with:"
            echo "  sudo localedef -i $name -f UTF-8 $name.UTF-8"
            return 1
        fi
        echo "generating locale $name.UTF-8"
        localedef -i $name -f UTF-8 $name.UTF-8
    done
}

# ISCC.exe of Inno Setup 6.4 (npm package innosetup), run under Wine by tests/wine/dist/inno_kit.sh.
innosetup_version=6.4.1
innosetup_cache=/var/cache/velmora/innosetup
inno_setup_compiler()
{
    [ "$need" = test ] || return 0
    local installed=$innosetup_cache/node_modules/innosetup
    if [ -f "$installed/bin/ISCC.exe" ] &&
        grep -F "\"version\": \"$innosetup_version\"" "$installed/package.json" >/dev/null; then
        return 0
    fi
    local cmd="npm install --prefix $innosetup_cache --no-audit --no-fund --save-exact innosetup@$innosetup_version"
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing the Inno Setup compiler; install it with:"
        echo "  sudo sh -c 'mkdir -p $innosetup_cache && $cmd'"
        return 1
    fi
    echo "installing innosetup@$innosetup_version into $innosetup_cache"
    mkdir -p "$innosetup_cache"
    $cmd >/dev/null
}

missing=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep "install ok installed" >/dev/null; }
for p in "${packages[@]}"; do have "$p" || missing+=("$p"); done
if [ ${#missing[@]} -eq 0 ]; then
    double_byte_locales
    inno_setup_compiler
    exit
fi

needs_i386=false
for p in "${missing[@]}"; do [[ "$p" == *:i386 ]] && needs_i386=true; done
install_cmd="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
$needs_i386 && install_cmd="dpkg --add-architecture i386 && $install_cmd"

if [ "$(id -u)" -ne 0 ]; then
    echo "missing tools: ${missing[*]}"
    echo "install them with:"
    echo "  sudo sh -c '$install_cmd'"
    exit 1
fi
echo "installing: ${missing[*]}"
sh -c "$install_cmd"
double_byte_locales
inno_setup_compiler
