# Every session action of the library in one msiexec run (sourced by run_e2e.sh).
# E2E_ALL=1 runs, in its own sequence block: the installation id actions, the product-state actions,
# the firewall rule removal, the service query and deletion, the process termination, the add-in
# registration and unregistration, the account picker (Wine's picker cancels at once, so no dialog
# waits), and the retry actions with every keyword: directories, copies, and a stop and a start of a
# real service by each of the two. Every step is given what it needs to succeed at the first attempt,
# so no question box appears and the installation ends with 0; with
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
    all_addins=$(velmora_copy_addins "$fixtures" "$all_dir/addins")
    cp "$fixtures/sleeper.exe" "$all_dir/Sleeper.exe"
    cp "$fixtures/velmora_testsvc.exe" "$all_dir/testsvc.exe"
    printf 'A' >"$all_dir/a.txt"

    wine sc delete VelmoraE2EAllSvc >/dev/null 2>&1 || true
    wine sc create VelmoraE2EAllSvc binPath= 'C:\windows\system32\notepad.exe' >/dev/null 2>&1
    expect_true "the service to query exists" \
        registry_key_exists 'HKLM\System\CurrentControlSet\Services\VelmoraE2EAllSvc'

    all_remove_retry_service
    wine sc create VelmoraE2EAllRetrySvc binPath= 'C:\velmora-wine\e2e-all\testsvc.exe' >/dev/null 2>&1
    expect_true "the service of the retry steps is stopped" all_service_state_is STOPPED

    wine 'C:\velmora-wine\e2e-all\Sleeper.exe' >/dev/null 2>&1 &
    all_sleeper=$!
    sleep 2
    expect_true "the program runs before the installation" kill -0 "$all_sleeper"
}

all_remove_retry_service()
{
    wine sc stop VelmoraE2EAllRetrySvc >/dev/null 2>&1 || true
    sleep 1
    wine sc delete VelmoraE2EAllRetrySvc >/dev/null 2>&1 || true
}

all_service_state_is()
{
    wine sc query VelmoraE2EAllRetrySvc 2>/dev/null | tr -d '\r' | grep -E "STATE +: +[0-9]+ +$1" >/dev/null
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
        E2E_PICKED=before \
        "DIRS_TO_CREATE=$all_win\\made\\d1\\d2| $all_win\\made\\d3 " \
        "FILES_TO_COPY=$all_win\\a.txt|$all_win\\a.txt>$all_win\\copied\\b.txt" \
        TAVIKSVC_SERVICE_UNIQUENAME=VelmoraE2EAllRetrySvc KVCONNECT_SERVICE_UNIQUENAME=VelmoraE2EAllRetrySvc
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
    local addin
    for addin in $all_addins; do
        expect_true "$addin registered itself" test -f "$all_dir/addins/$addin.registered"
        expect_true "$addin unregistered itself" test -f "$all_dir/addins/$addin.unregistered"
    done
    expect_log "Action ended [0-9:]+: AllPicker\. Return value 1\."
    expect_property E2E_PICKED "before"
    expect_true "the directory list was created" test -d "$all_dir/made/d1/d2" -a -d "$all_dir/made/d3"
    expect_true "the file without a target went into INSTALL_DIR" cmp -s "$all_dir/install/a.txt" "$all_dir/a.txt"
    expect_true "the file with a target was copied under its new name" cmp -s "$all_dir/copied/b.txt" "$all_dir/a.txt"
    for step in RetryDirs RetryCopy RetryTavikStop RetryTavikStart RetryKVStop RetryKVStart; do
        expect_log "Action ended [0-9:]+: All$step\. Return value 1\."
    done
    expect_true "the last step left the service running" all_service_state_is RUNNING
    all_remove_retry_service
}

checks_all()
{
    local fixtures="$work/.." today
    if [ ! -f "$fixtures/sleeper.exe" ] || [ ! -f "$fixtures/comserver.dll" ] || [ ! -f "$fixtures/versioned.dll" ] ||
        [ ! -f "$fixtures/velmora_testsvc.exe" ]; then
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
