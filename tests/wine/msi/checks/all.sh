# Every session action of the library in one msiexec run (sourced by run_e2e.sh).
# E2E_ALL=1 runs, in its own sequence block: the installation id actions, the product-state actions,
# the firewall rule removal, the service query and deletion, the process termination, the add-in
# registration and unregistration, and the account picker (Wine's picker cancels at once, so no
# dialog waits). Each is given what it needs to succeed, so the installation ends with 0; with
# E2E_ABORT=1 on top, AbortInstallation ends the same run with 1603 after all of them ran.
all_prepare()
{
    local fixtures="$work/.."
    all_dir=$(scratch all)
    all_win='C:\velmora-wine\e2e-all'
    all_id="E2E_ALL_$$"
    mkdir -p "$all_dir/install" "$all_dir/cfg" "$all_dir/data" "$all_dir/addins"
    cp "$fixtures/versioned.dll" "$all_dir/install/Tavik.exe"
    printf '[Settings]\r\nInstallId=%s\r\nCfgStorageDir=%s\\cfg\r\n' "$all_id" "$all_win" \
        >"$all_dir/install/tavik_versions.ini"
    printf '[Settings]\r\nDataPath=%s\\data\\\r\n' "$all_win" >"$all_dir/cfg/tavik_${all_id}_DefaultProfile.ini"
    printf 'setup 5.2.1' >"$all_dir/setup-source.exe"
    cp "$fixtures/comserver.dll" "$all_dir/addins/TavikAddin32.dll"
    cp "$fixtures/sleeper.exe" "$all_dir/Sleeper.exe"

    wine sc delete VelmoraE2EAllSvc >/dev/null 2>&1 || true
    wine sc create VelmoraE2EAllSvc binPath= 'C:\windows\system32\notepad.exe' >/dev/null 2>&1
    expect_true "the service to query exists" \
        registry_key_exists 'HKLM\System\CurrentControlSet\Services\VelmoraE2EAllSvc'

    wine 'C:\velmora-wine\e2e-all\Sleeper.exe' >/dev/null 2>&1 &
    all_sleeper=$!
    sleep 2
    expect_true "the program runs before the installation" kill -0 "$all_sleeper"
}

all_install()
{
    local name=$1
    shift
    install "$name" E2E_ALL=1 "$@" \
        "INSTALL_DIR=$all_win\\install\\" E2E_DUEDATE=$(date -d tomorrow +%Y%m%d) \
        "E2E_PROGRAM=$all_win\\install\\Tavik.exe" \
        "AI_SETUPEXEPATH=$all_win\\setup-source.exe" TAVIK_VERSION=5.2.1 INSTALL_FILENAME=TavikSetup_5.2.1.exe \
        "TAVIK_NETUPDATE_DIR=$all_win\\net" \
        'E2E_FW_RULE=Velmora e2e all' \
        E2E_SVC_NAME=VelmoraE2EAllSvc E2E_SVC_ACCOUNT=before \
        "E2E_KILL_PATH=$all_win\\Sleeper.exe" \
        "E2E_ADDIN_DIR=$all_win\\addins\\" \
        E2E_PICKED=before
}

# The effects every action of the run leaves, whatever the installation's result.
all_expect_effects()
{
    local today after i
    today=$1
    after=$(date -u +%Y%m%d)
    expect_property E2E_GENERATED_ID ".{1,15}_(${today}|${after})_[0-9]{9}"
    expect_property TAVIK_INSTALL_ID "$all_id"
    expect_property TAVIK_SHOW_DUEDATE_DLG "True"
    expect_property TAVIK_INSTALLED_PRODUCT_NAME "TaVik Testprodukt"
    expect_property TAVIK_DIR_EXISTS "True"
    expect_property TAVIK_OFFICE_ADDINS_INSTALLED "False"
    expect_true "webupdate.cfg in the network-update directory" \
        grep -q '^Path=TavikSetup_5.2.1.exe' "$all_dir/net/webupdate.cfg"
    expect_property NETUPDEBUG "8_FinishedPrep_FailedProfiles: 0 of 1\\."
    expect_true "the setup program copied into the profile's webupdate folder" \
        cmp -s "$all_dir/setup-source.exe" "$all_dir/data/webupdate/TavikSetup_5.2.1.exe"
    expect_log "Action ended [0-9:]+: AllRemoveFwRule\. Return value 1\."
    expect_property E2E_SVC_ACCOUNT "LocalSystem"
    expect_true "DeleteServiceExt deleted the service" \
        registry_key_missing 'HKLM\System\CurrentControlSet\Services\VelmoraE2EAllSvc'
    for i in $(seq 50); do kill -0 "$all_sleeper" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$all_sleeper" 2>/dev/null; then
        fail "the program is still running"
        kill "$all_sleeper" 2>/dev/null || true
    else
        pass
    fi
    wait "$all_sleeper" 2>/dev/null || true
    expect_true "the add-in registered itself" test -f "$all_dir/addins/TavikAddin32.dll.registered"
    expect_true "the add-in unregistered itself" test -f "$all_dir/addins/TavikAddin32.dll.unregistered"
    expect_log "Action ended [0-9:]+: AllPicker\. Return value 1\."
    expect_property E2E_PICKED "before"
}

checks_all()
{
    local fixtures="$work/.." today
    if [ ! -f "$fixtures/sleeper.exe" ] || [ ! -f "$fixtures/comserver.dll" ] || [ ! -f "$fixtures/versioned.dll" ]; then
        fail "the helper programs of the Wine checks are not built beside $work"
        return
    fi

    all_prepare
    today=$(date -u +%Y%m%d)
    all_install all
    expect_result 0
    all_expect_effects "$today"
    expect_true "the installation completed" registry_key_exists 'HKLM\Software\VelmoraE2E'

    uninstall
    all_prepare
    today=$(date -u +%Y%m%d)
    all_install all-abort E2E_ABORT=1
    expect_result 1603
    expect_log "Action start [0-9:]+: Abort\."
    all_expect_effects "$today"
    expect_true "nothing was installed" registry_key_missing 'HKLM\Software\VelmoraE2E'
}
