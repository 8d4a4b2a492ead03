#!/usr/bin/env bash
# Builds and installs every package snippet of the given Markdown files under Wine.
# A snippet is a ```xml block whose first line is "<!-- velmora-snippet: EXPORT -->"; it goes into a
# minimal product (wrapper below), is built with wixl and installed with "msiexec /i ... /qn /l*v".
# Under Wine msiexec reports a custom action whose DLL or entry point is missing as success, so each
# snippet's check looks for what the action itself did (a property in the log's property dump, a
# file, a service, a process). Snippets whose export the DLL does not have yet are built and then
# skipped, and so are those whose effect Wine cannot show (named with the reason).
# usage: doc_snippets.sh Velmora.dll comserver.dll FILE.md...   (comserver.dll: a COM server that
#   records its registration in a file beside it; its 64-bit build comserver64.dll lies beside it)
set -uo pipefail
dll=$1
addin=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
velmora_wine_prefix
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
drive_c="$WINEPREFIX/drive_c"
root="$drive_c/velmora-doc"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
exported=$("$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^[ \t]*\[ *[0-9]+\]/{print $NF; next} on && NF==0{on=0}')
failures=0
passed=0
skipped=0
fail() { echo "FAIL $label: $*"; failures=$((failures + 1)); }

# Extracts the snippets of one file as $work/snippets/NNN-EXPORT.xml.
extract()
{
    awk -v out="$work/snippets" -v file="$1" '
        /^```xml$/ { getline first; if (first ~ /^<!-- velmora-snippet: [A-Za-z0-9_]+ -->$/) {
                         name = first; sub(/^<!-- velmora-snippet: /, "", name); sub(/ -->$/, "", name)
                         n++; path = sprintf("%s/%03d-%s.xml", out, n + offset, name)
                         print first > path; inside = 1; print file > (path ".source") } next }
        inside && /^```$/ { inside = 0; close(path); next }
        inside { print > path }' offset="$(ls "$work/snippets" 2>/dev/null | grep -c 'xml$')" "$1"
}

wrap()
{
    cat <<EOF
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Velmora snippet $1" Language="1033" Version="1.0.0" Manufacturer="Velmora tests"
           UpgradeCode="{6B0E3C52-1F4A-4D8B-9E27-3A5C8D1F0B61}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="snippet.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALL_DIR" Name="TaVik">
          <Component Id="InstallDir" Guid="{0D6A1B7E-3C2F-4E59-8A14-5B7C9E2D3F80}">
            <CreateFolder/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="InstallDir"/></Feature>
$(sed 's/^/    /' "$2")
  </Product>
</Wix>
EOF
}

# The value of a property in the log's closing property dump.
logprop() { tr -d '\r' <"$log" | sed -n "s/^Property(S): $1 = //p" | tail -1; }
expect_prop()
{
    local value
    value=$(logprop "$1")
    [ "$value" = "$2" ] || fail "property $1 is '$value', expected '$2'"
}
expect_file_line()
{
    tr -d '\r' 2>/dev/null <"$1" | grep -xF -- "$2" >/dev/null || fail "$1 lacks the line '$2'"
}
service_state() { wine sc query "$1" 2>/dev/null | tr -d '\r' | sed -n 's/^ *STATE *: *\([0-9]*\).*/\1/p'; }
msiexec() # ARGS... ; sets $status, writes $log
{
    timeout 300 wine msiexec "$@" /qn /l*v "$winlog" >/dev/null 2>&1
    status=$?
}

# Per export: why its effect cannot be seen under Wine (then only the build is checked).
wine_cannot_show()
{
    case $1 in
    SelectUserAccountExt) echo "Wine's object picker returns Cancel at once, so no account is written" ;;
    esac
}

# Per export: what to put in place before the installation, extra msiexec properties ($props),
# the expected msiexec status, whether the action runs at removal ($mode), and the check afterwards.
prepare()
{
    props=()
    expected_status=0
    mode=install
    case $1 in
    AbortInstallation) props=(STOP_SETUP=1); expected_status=$((1603 & 255)) ;;
    GetInstallIdFromVersionsIni) printf '[Settings]\r\nInstallId=DOC-ID-7\r\n' >"$app/tavik_versions.ini" ;;
    CheckIfTavikDirExists) echo x >"$app/Tavik.exe" ;;
    CheckIfOfficeAddinsAreInstalled) echo x >"$app/TavikAddin32.dll" ;;
    CheckIfTavikIsInstalled) cp "$dll" "$app/Tavik.exe" ;;
    CreateWebupdateCfg) props=("TAVIK_NETUPDATE_DIR=$winbase\\net\\deeper") ;;
    PrepareNetupdate)
        printf '[Settings]\r\nInstallId=DOCNET1\r\n' >"$app/tavik_versions.ini"
        mkdir -p "$base/data" "$base/setup" "$drive_c/ProgramData/QVT Systems/ZRK TaVik"
        printf '[Settings]\r\nDataPath=%s\\data\r\n' "$winbase" \
            >"$drive_c/ProgramData/QVT Systems/ZRK TaVik/tavik_DOCNET1_DefaultProfile.ini"
        echo setup >"$base/setup/TaVikSetup.exe"
        props=("AI_SETUPEXEPATH=$winbase\\setup\\TaVikSetup.exe")
        ;;
    QueryServiceConfigExt)
        wine sc create QVTTavikDocSvc binPath= "$winbase\\svc.exe" >/dev/null 2>&1
        props=(TAVIKSVC_SERVICE_UNIQUENAME=QVTTavikDocSvc)
        ;;
    DeleteServiceExt)
        wine sc create QVTTavikDocOld binPath= "$winbase\\old.exe" >/dev/null 2>&1
        [ -n "$(service_state QVTTavikDocOld)" ] || fail "could not create the service to delete"
        props=(OLD_TAVIKSVC_NAME=QVTTavikDocOld)
        ;;
    KillProcessesByPathExt)
        # A copy of cmd.exe named Tavik.exe that waits for input that never comes.
        cp "$drive_c/windows/system32/cmd.exe" "$app/Tavik.exe"
        mkfifo "$work/never"
        exec 9<>"$work/never"
        wine "$winapp\\Tavik.exe" /c pause <&9 >/dev/null 2>&1 &
        victim=$!
        sleep 3
        kill -0 "$victim" 2>/dev/null || fail "the program to end did not start"
        ;;
    RegisterOfficeAddins) velmora_copy_addins "$(dirname "$addin")" "$app" >"$work/addins" ;;
    UnregisterOfficeAddins) velmora_copy_addins "$(dirname "$addin")" "$app" >"$work/addins"; mode=remove ;;
    # Runs at removal as a deferred action; Wine's rule removal does nothing, so the action's
    # success through the whole removal is what can be seen (the host tests cover the removal).
    WindowsFirewallRemoveRuleExt) mode=remove ;;
    RepeatCustomActionKVConnectService)
        # The test tree's own small service stands in for KV-Connect (Wine's own services can hang
        # a start inside msiexec).
        cp "$(dirname "$addin")/velmora_testsvc.exe" "$app/kvsvc.exe"
        wine sc create VelmoraDocKv binPath= "$winapp\\kvsvc.exe" >/dev/null 2>&1
        [ "$(service_state VelmoraDocKv)" = 1 ] || fail "could not create the stopped stand-in service"
        props=(KVCONNECT_SERVICE_UNIQUENAME=VelmoraDocKv)
        ;;
    esac
}

verify()
{
    case $1 in
    WindowsFirewallRemoveRuleExt)
        tr -d '\r' <"$log" | grep 'RemoveFirewallRule' >/dev/null || fail "the removal log does not show the action"
        ;;
    AbortInstallation) grep -a -q 'StopSetup' "$log" || fail "the log does not show StopSetup" ;;
    GenerateTavikInstallationId)
        logprop TAVIK_INSTALL_ID | grep -x '[A-Z0-9-]*_[0-9]\{8\}_[0-9]\{9\}' >/dev/null ||
            fail "TAVIK_INSTALL_ID is '$(logprop TAVIK_INSTALL_ID)', not an installation id"
        ;;
    GetInstallIdFromVersionsIni) expect_prop TAVIK_INSTALL_ID DOC-ID-7 ;;
    CheckIfTavikDirExists) expect_prop TAVIK_DIR_EXISTS True ;;
    CheckIfOfficeAddinsAreInstalled) expect_prop TAVIK_OFFICE_ADDINS_INSTALLED True ;;
    CheckIfTavikIsInstalled) expect_prop TAVIK_INSTALLED_PRODUCT_NAME TaVik ;;
    IsPreDueDateExt) expect_prop TAVIK_SHOW_DUEDATE_DLG True ;;
    CreateWebupdateCfg)
        expect_file_line "$base/net/deeper/webupdate.cfg" "Name=QVT Tavik Setup"
        expect_file_line "$base/net/deeper/webupdate.cfg" "Path=TaVikSetup.exe"
        expect_file_line "$base/net/deeper/webupdate.cfg" "zrk_setup=5.2.0"
        ;;
    PrepareNetupdate)
        expect_prop NETUPDEBUG "8_FinishedPrep_FailedProfiles: 0 of 1."
        expect_file_line "$base/data/webupdate/webupdate.cfg" "Path=TaVikSetup.exe"
        [ -f "$base/data/webupdate/TaVikSetup.exe" ] || fail "the setup program was not copied"
        rm -f "$drive_c/ProgramData/QVT Systems/ZRK TaVik/tavik_DOCNET1_DefaultProfile.ini"
        ;;
    QueryServiceConfigExt)
        expect_prop TAVIK_SERVICE_ACCOUNT LocalSystem
        wine sc delete QVTTavikDocSvc >/dev/null 2>&1
        ;;
    DeleteServiceExt)
        [ -z "$(service_state QVTTavikDocOld)" ] || fail "the service QVTTavikDocOld is still there"
        wine sc delete QVTTavikDocOld >/dev/null 2>&1
        ;;
    KillProcessesByPathExt)
        # Left alone, the program waits for ever.
        local ended=no
        for _ in $(seq 20); do kill -0 "$victim" 2>/dev/null || { ended=yes; break; }; sleep 0.5; done
        if [ "$ended" = no ]; then
            fail "the program still runs"
            kill "$victim" 2>/dev/null
        fi
        wait "$victim" 2>/dev/null
        exec 9>&-
        ;;
    RegisterOfficeAddins | UnregisterOfficeAddins)
        local state=registered
        [ "$1" = UnregisterOfficeAddins ] && state=unregistered
        for name in $(cat "$work/addins"); do
            [ -f "$app/$name.$state" ] || fail "regsvr32 did not ${state%ed} $name"
        done
        ;;
    RepeatCustomActionKVConnectService)
        [ "$(service_state VelmoraDocKv)" = 4 ] ||
            fail "the service is in state '$(service_state VelmoraDocKv)', not running"
        wine sc stop VelmoraDocKv >/dev/null 2>&1
        sleep 2
        wine sc delete VelmoraDocKv >/dev/null 2>&1
        ;;
    RepeatCustomActionTavikService)
        [ -d "$app/Logs" ] && [ -d "$app/Data/Cache" ] || fail "the directories of DIRS_TO_CREATE were not created"
        ;;
    *) fail "no check is written for this snippet" ;;
    esac
}

mkdir -p "$work/snippets"
for doc in "$@"; do extract "$doc"; done
cp "$dll" "$work/Velmora.dll"
for snippet in "$work"/snippets/*.xml; do
    [ -e "$snippet" ] || break
    name=$(basename "$snippet" .xml)
    name=${name#*-}
    label="$(basename "$(cat "$snippet.source")"):$name"
    failed_before=$failures
    wrap "$name" "$snippet" >"$work/$name.wxs"
    if ! (cd "$work" && wixl -o "$name.msi" "$name.wxs") >"$work/wixl.out" 2>&1; then
        fail "wixl does not build it: $(tr '\n' ' ' <"$work/wixl.out")"
        continue
    fi
    if ! grep -qx "$name" <<<"$exported"; then
        echo "SKIP $label: built; $name is not exported by Velmora.dll yet"
        skipped=$((skipped + 1))
        continue
    fi
    reason=$(wine_cannot_show "$name")
    if [ -n "$reason" ]; then
        echo "SKIP $label: built; not installed: $reason (the host tests cover it)"
        skipped=$((skipped + 1))
        continue
    fi
    base="$root/$name"
    app="$base/app"
    winbase="C:\\velmora-doc\\$name"
    winapp="$winbase\\app"
    rm -rf "$base"
    mkdir -p "$app"
    log="$base/install.log"
    winlog="$winbase\\install.log"
    cp "$work/$name.msi" "$base/snippet.msi"
    prepare "$name"
    msiexec /i "$winbase\\snippet.msi" "INSTALL_DIR=$winapp\\" "${props[@]}"
    if [ "$mode" = remove ]; then
        [ "$status" -eq 0 ] || fail "the installation before the removal gave $status"
        log="$base/remove.log"
        winlog="$winbase\\remove.log"
        msiexec /x "$winbase\\snippet.msi" "INSTALL_DIR=$winapp\\" "${props[@]}"
    fi
    [ "$status" -eq "$expected_status" ] || fail "msiexec gave $status, expected $expected_status"
    [ -f "$log" ] || fail "msiexec wrote no log"
    verify "$name"
    [ "$mode" = remove ] || [ "$status" -ne 0 ] ||
        { msiexec /x "$winbase\\snippet.msi" "INSTALL_DIR=$winapp\\"; }
    if [ "$failures" -eq "$failed_before" ]; then
        echo "ok $label"
        passed=$((passed + 1))
        rm -rf "$base"
    fi
done
rmdir "$root" 2>/dev/null
echo "snippets: $passed passed, $skipped skipped, $failures failed"
[ "$failures" -eq 0 ]
