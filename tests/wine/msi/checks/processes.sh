# Terminating processes and the Office add-in actions inside a real msiexec run (sourced by run_e2e.sh).
# E2E_PROCESSES=1 runs KillProcessesByPathExt on E2E_KILL_PATH; E2E_ADDINS=register or unregister runs
# RegisterOfficeAddins or UnregisterOfficeAddins on the directory E2E_ADDIN_DIR.
checks_processes()
{
    local fixtures="$work/.." dir pid i
    if [ ! -f "$fixtures/sleeper.exe" ] || [ ! -f "$fixtures/comserver.dll" ]; then
        fail "the helper programs of the Wine checks are not built beside $work"
        return
    fi

    dir=$(scratch processes)
    cp "$fixtures/sleeper.exe" "$dir/Sleeper.exe"
    wine 'C:\velmora-wine\e2e-processes\Sleeper.exe' >/dev/null 2>&1 &
    pid=$!
    sleep 2
    expect_true "the program runs before the installation" kill -0 "$pid"
    # The path in another letter case than the running program's.
    install processes E2E_PROCESSES=1 'E2E_KILL_PATH=c:\VELMORA-WINE\e2e-processes\sleeper.exe'
    expect_result 0
    expect_log "Action start [0-9:]+: KillProcesses\."
    # It would sleep for two minutes. (The wine loader does not pass on the exit code of a process
    # terminated from outside; the test program checks the code 9.)
    for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then
        fail "the program is still running"
        kill "$pid" 2>/dev/null || true
    else
        pass
    fi
    wait "$pid" 2>/dev/null || true

    dir=$(scratch addins)
    local addins addin
    addins=$(velmora_copy_addins "$fixtures" "$dir")
    install addins E2E_ADDINS=register 'E2E_ADDIN_DIR=C:\velmora-wine\e2e-addins\'
    expect_result 0
    for addin in $addins; do expect_true "$addin registered itself" test -f "$dir/$addin.registered"; done
    install addins-remove E2E_ADDINS=unregister 'E2E_ADDIN_DIR=C:\velmora-wine\e2e-addins'
    expect_result 0
    for addin in $addins; do expect_true "$addin unregistered itself" test -f "$dir/$addin.unregistered"; done

    # Without the add-in file the action returns 2 and the installation fails.
    dir=$(scratch addins-missing)
    install addins-missing E2E_ADDINS=register 'E2E_ADDIN_DIR=C:\velmora-wine\e2e-addins-missing\'
    expect_result 1603
    expect_log "Action start [0-9:]+: RegisterAddins\."
    expect_true "nothing was installed" registry_key_missing 'HKLM\Software\VelmoraE2E'
}
