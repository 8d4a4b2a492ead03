#!/usr/bin/env bash
# The WiX kit (dist/wix) as a setup author uses it: first its declarations against the export
# reference, then kit_package.wxs, which schedules the kit's actions and declares none, built with
# wixl and installed and removed with `wine msiexec /qn`; each action's own effect is checked.
# usage: kit_package.sh Velmora.dll FIXTURE-DIR WORK-DIR   (FIXTURE-DIR: the Wine checks' helper
#   programs: versioned.dll, comserver.dll, comserver64.dll, sleeper.exe, velmora_testsvc.exe;
#   VELMORA_ROLLBACK: the built velmora_rollback.exe, compiled here from the kit when unset)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
kit="$repo/dist/wix"
. "$here/../wine_env.sh"
velmora_kit_arguments "$@"
. "$here/../msi/e2e_lib.sh"

mkdir -p "$work/lib"
current=declarations

# Every session action of the reference has one action in the fragment, deferred with the system's
# rights exactly where the reference says it should be, under the Id Velmora_<export>. Beside them: the
# impersonated twin of the process termination and the add-ins' rollback actions.
extras_expected='Velmora_KillProcessesByPathExt_AsUser KillProcessesByPathExt deferred yes
Velmora_RollbackRegisterOfficeAddins UnregisterOfficeAddins rollback no
Velmora_RollbackUnregisterOfficeAddins RegisterOfficeAddins rollback no'
# The fragment as the WiX toolset preprocesses it: wixl knows the include for its own by its name
# and stops at it without VelmoraWixl, so it reads a copy under another name.
mkdir -p "$work/toolset"
cp "$kit/Velmora.wxi" "$work/toolset/VelmoraToolset.wxi"
sed 's/<?include Velmora\.wxi ?>/<?include VelmoraToolset.wxi ?>/' "$kit/Velmora.wxs" >"$work/toolset/Velmora.wxs"
fragment_actions=$(wixl -E "$work/toolset/Velmora.wxs" | sed -n 's/^ *<CustomAction \(.*\)\/>$/\1/p')
attr() { sed -n "s/.*\\b$1=\"\\([^\"]*\\)\".*/\\1/p" <<<"$line"; }
extras=$(while read -r line; do
    [ "$(attr Id)" = "Velmora_$(attr DllEntry)" ] && continue
    [ "$(attr Return)" = check ] && [ "$(attr BinaryKey)" = VelmoraDll ] || echo "BAD $(attr Id)"
    echo "$(attr Id) $(attr DllEntry) $(attr Execute) $(attr Impersonate)"
done <<<"$fragment_actions" | sort)
if [ "$extras" = "$extras_expected" ]; then
    pass
else
    fail "the fragment's impersonated and rollback actions differ:"
    diff <(echo "$extras_expected") <(echo "$extras") || true
fi
declared=$(while read -r line; do
    entry=$(attr DllEntry)
    [ "$(attr Id)" = "Velmora_$entry" ] || continue
    [ "$(attr Return)" = check ] || echo "NO-CHECK $entry"
    [ "$(attr BinaryKey)" = VelmoraDll ] || echo "BAD-BINARY $entry"
    if [ "$(attr Execute)" = deferred ]; then
        [ "$(attr Impersonate)" = no ] || echo "IMPERSONATED $entry"
        echo "$entry deferred"
    else
        echo "$entry $(attr Execute)"
    fi
done <<<"$fragment_actions" | sort)
documented=$(awk '/^### `/ { name = $2; gsub("`", "", name); session = 0 }
    /^- \*\*Kind:\*\* session action/ { session = 1 }
    session && /^- \*\*Execution:\*\*/ { print name, (/should be/ ? "deferred" : "immediate") }' \
    "$repo/docs/exports.md" | sort)
if [ "$declared" = "$documented" ] &&
    [ "$(wc -l <<<"$declared")" -eq "$(python3 "$repo/tools/gen_exports.py" --names session | wc -l)" ]; then
    pass
else
    fail "the fragment's actions differ from the reference:"
    diff <(echo "$documented") <(echo "$declared") || true
fi

# wixl takes the kit from where it lies (-I) and the DLL from a path of the package's choice (-D).
cp "$here/kit_package.wxs" "$work/"
cp "$dll" "$work/lib/Velmora.dll"
# The add-ins that the package installs itself (KIT_OWN_ADDINS=1).
cp "$fixtures/comserver.dll" "$work/lib/TavikAddin32.dll"
cp "$fixtures/comserver64.dll" "$work/lib/TavikAddin64.dll"
# Without VelmoraWixl wixl stops at the include, saying what to add.
current=wixl-without-define
if (cd "$work" && wixl -a x86 -I "$kit" -D VelmoraDll=lib/Velmora.dll -o without-define.msi kit_package.wxs) \
    >"$work/without-define.out" 2>&1; then
    fail "wixl built the package without VelmoraWixl"
elif grep -F 'Velmora.wxi:' "$work/without-define.out" | grep -F 'error: wixl writes no rollback actions: build with -D VelmoraWixl=1' >/dev/null; then
    pass
else
    fail "wixl without VelmoraWixl: $(cat "$work/without-define.out")"
fi
current=declarations
# wixl writes no rollback actions: VelmoraWixl declares them deferred, and the kit's tool marks them.
(cd "$work" && wixl -a x86 -I "$kit" -D VelmoraDll=lib/Velmora.dll -D VelmoraWixl=1 -D KitOwnAddins=1 \
    -o kit_package.msi kit_package.wxs)
package="$work/kit_package.msi"
current=rollback-mark
rollback_tool=${VELMORA_ROLLBACK:-}
if [ -z "$rollback_tool" ]; then
    rollback_tool=$work/velmora_rollback.exe
    i686-w64-mingw32-gcc -O2 -o "$rollback_tool" "$kit/velmora_rollback.c" -lmsi
fi
marked=$(wine "$rollback_tool" "$(winepath -w "$package")" 2>&1 | tr -d '\r' | sort)
# 3329: DLL from the Binary table (1), rollback (0x100), in script (0x400), not impersonated (0x800).
if [ "$marked" = $'Velmora_RollbackRegisterOfficeAddins 3329\nVelmora_RollbackUnregisterOfficeAddins 3329' ]; then
    pass
else
    fail "velmora_rollback marked: $marked"
fi

base=$(scratch kit)
win='C:\velmora-wine\e2e-kit'
id="KIT_ID_$$"
service=VelmoraKitQuerySvc
retry_service=VelmoraKitRetrySvc
marker_key='HKLM\Software\VelmoraKit'
service_key="HKLM\\System\\CurrentControlSet\\Services\\$service"

remove_retry_service()
{
    wine sc stop "$retry_service" >/dev/null 2>&1 || true
    sleep 1
    wine sc delete "$retry_service" >/dev/null 2>&1 || true
}
retry_service_state_is()
{
    wine sc query "$retry_service" 2>/dev/null | tr -d '\r' | grep -E "STATE +: +[0-9]+ +$1" >/dev/null
}
kit_properties=("INSTALL_DIR=$win\\install\\" "KIT_DUEDATE=$(date -d tomorrow +%Y%m%d)"
    "AI_SETUPEXEPATH=$win\\setup.exe" TAVIK_VERSION=5.2.1 INSTALL_FILENAME=TavikSetup_5.2.1.exe
    "TAVIK_NETUPDATE_DIR=$win\\net" "KIT_SERVICE=$service" KIT_SERVICE_ACCOUNT=before KIT_PICKED=before
    "KIT_KILL_PATH=$win\\Sleeper.exe" "DIRS_TO_CREATE=$win\\made\\a|$win\\made\\b\\c"
    "KVCONNECT_SERVICE_UNIQUENAME=$retry_service")

mkdir -p "$base/install" "$base/cfg" "$base/data"
cp "$fixtures/versioned.dll" "$base/install/Tavik.exe"
addins=$(velmora_copy_addins "$fixtures" "$base/install")
cp "$fixtures/sleeper.exe" "$base/Sleeper.exe"
cp "$fixtures/velmora_testsvc.exe" "$base/testsvc.exe"
printf 'setup 5.2.1' >"$base/setup.exe"
printf '[Settings]\r\nInstallId=%s\r\nCfgStorageDir=%s\\cfg\r\n' "$id" "$win" >"$base/install/tavik_versions.ini"
printf '[Settings]\r\nDataPath=%s\\data\\\r\n' "$win" >"$base/cfg/tavik_${id}_DefaultProfile.ini"
wine sc delete "$service" >/dev/null 2>&1 || true
wine sc create "$service" binPath= 'C:\windows\system32\notepad.exe' >/dev/null 2>&1
remove_retry_service
wine sc create "$retry_service" binPath= "$win\\testsvc.exe" >/dev/null 2>&1
current=prepare
expect_true "the service to query and delete exists" registry_key_exists "$service_key"
expect_true "the retry action's service is stopped" retry_service_state_is STOPPED
wine "$win\\Sleeper.exe" >/dev/null 2>&1 &
sleeper=$!
sleep 2
expect_true "the program to end runs" kill -0 "$sleeper"

today=$(date -u +%Y%m%d)
install install "${kit_properties[@]}"
expect_result 0
expect_true "the installation completed" registry_key_exists "$marker_key"
expect_property KIT_STORED_ID "$id"
expect_property TAVIK_INSTALL_ID ".{1,15}_(${today}|$(date -u +%Y%m%d))_[0-9]{9}"
expect_property TAVIK_SHOW_DUEDATE_DLG True
expect_property TAVIK_INSTALLED_PRODUCT_NAME "TaVik Testprodukt"
expect_property TAVIK_DIR_EXISTS True
expect_property TAVIK_OFFICE_ADDINS_INSTALLED True
expect_true "webupdate.cfg in TAVIK_NETUPDATE_DIR" grep -q '^Path=TavikSetup_5.2.1.exe' "$base/net/webupdate.cfg"
expect_property NETUPDEBUG "8_FinishedPrep_FailedProfiles: 0 of 1\\."
expect_true "the setup program copied into the profile's webupdate folder" \
    cmp -s "$base/setup.exe" "$base/data/webupdate/TavikSetup_5.2.1.exe"
expect_property KIT_SERVICE_ACCOUNT LocalSystem
# Wine's object picker returns Cancel at once: the action ran and succeeded, the property stays.
expect_log "Action ended [0-9:]+: Velmora_SelectUserAccountExt\. Return value 1\."
expect_property KIT_PICKED before
expect_true "the retry action created the directories" test -d "$base/made/a" -a -d "$base/made/b/c"
expect_true "the retry action started the service" retry_service_state_is RUNNING
expect_true "the deferred DeleteServiceExt deleted the service" registry_key_missing "$service_key"
sleeper_ended() { ! kill -0 "$sleeper" 2>/dev/null; }
for _ in $(seq 50); do sleeper_ended && break; sleep 0.2; done
expect_true "the deferred KillProcessesByPathExt ended the program" sleeper_ended
kill "$sleeper" 2>/dev/null || true
wait "$sleeper" 2>/dev/null || true
for addin in $addins; do
    expect_true "the deferred RegisterOfficeAddins registered $addin" test -f "$base/install/$addin.registered"
    expect_true "no action of the removal ran on $addin" test ! -e "$base/install/$addin.unregistered"
done
remove_retry_service

wine "$win\\Sleeper.exe" >/dev/null 2>&1 &
sleeper=$!
sleep 2
remove remove "${kit_properties[@]}"
expect_result 0
for _ in $(seq 50); do sleeper_ended && break; sleep 0.2; done
expect_true "the impersonated KillProcessesByPathExt of the removal ended the program" sleeper_ended
kill "$sleeper" 2>/dev/null || true
wait "$sleeper" 2>/dev/null || true
expect_true "the product is removed" registry_key_missing "$marker_key"
for addin in $addins; do
    expect_true "the deferred UnregisterOfficeAddins unregistered $addin" test -f "$base/install/$addin.unregistered"
done
# Wine's firewall rule list only stubs Remove: that the deferred action ran and succeeded is what shows.
expect_log "Action ended [0-9:]+: Velmora_WindowsFirewallRemoveRuleExt\. Return value 1\."

install abort KIT_ABORT=1 "${kit_properties[@]}"
expect_result 1603
expect_log "Action start [0-9:]+: Velmora_AbortInstallation\."
expect_property KIT_STORED_ID ""
expect_true "nothing was installed" registry_key_missing "$marker_key"

# A failure after the registration: the installer runs the rollback script, whose action unregisters
# the add-in that the deferred registration had registered.
current=rollback
rm -f "$base/install/TavikAddin32.dll.registered" "$base/install/TavikAddin32.dll.unregistered"
wine sc create "$retry_service" binPath= "$win\\testsvc.exe" >/dev/null 2>&1
install rollback KIT_FAIL_AFTER_ADDINS=1 "${kit_properties[@]}"
remove_retry_service
expect_result 1603
expect_true "the registration ran before the failure" test -f "$base/install/TavikAddin32.dll.registered"
expect_log "Action start [0-9:]+: KitFailAfterAddins\."
expect_true "the rollback unregistered the add-in" test -f "$base/install/TavikAddin32.dll.unregistered"
expect_true "nothing stayed installed" registry_key_missing "$marker_key"

# The same failure in a package that installs the add-ins itself (ADDINFOLDER). On Windows the
# rollback script runs in the reverse order of the installation script: the rollback action,
# scheduled after the files were installed, runs before the files' own rollback removes them, and
# unregisters the add-ins. Wine removes the installed files first, so the rollback action finds no
# add-in, and the registration stays.
current=rollback-own-addins
own="$WINEPREFIX/drive_c/$(velmora_wine_is_64bit && echo 'Program Files (x86)' || echo 'Program Files')/VelmoraKit/Addins"
rm -rf "$own"
wine sc create "$retry_service" binPath= "$win\\testsvc.exe" >/dev/null 2>&1
install rollback-own KIT_OWN_ADDINS=1 KIT_FAIL_AFTER_ADDINS=1 "${kit_properties[@]}"
remove_retry_service
expect_result 1603
expect_true "the registration of the package's own add-in ran" test -f "$own/TavikAddin32.dll.registered"
expect_log "Action start [0-9:]+: KitFailAfterAddins\."
expect_true "nothing stayed installed" registry_key_missing "$marker_key"
expect_true "Wine removed the installed add-in" test ! -e "$own/TavikAddin32.dll"
expect_true "under Wine the registration stays" test ! -e "$own/TavikAddin32.dll.unregistered"
expect_log "Velmora: UnregisterOfficeAddins: add-in not found: .*VelmoraKit.Addins.TavikAddin32\.dll$"
rm -rf "$own"

uninstall
rm -rf "$base"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
