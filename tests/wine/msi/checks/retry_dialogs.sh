# The retry actions inside a real msiexec run (sourced by run_e2e.sh).
# E2E_RETRY=1 runs RepeatCustomActionTavikService with CREATE_DIRS and then with COPY_FILES;
# E2E_RETRY_MISMATCH=1 runs RepeatCustomActionKVConnectService with CREATE_DIRS, a keyword it does not
# know, whose result 1 fails the installation; E2E_RETRY_UNATTENDED=1 runs RepeatCustomActionTavikService
# with START_SERVICE, whose step fails: a /qn installation has no one to answer a question, so the
# action must end with a failure at once instead of waiting on a box.

# retry_install_within SECONDS SCENARIO [PROPERTY=VALUE ...]: as install, but on a display (where a
# question box would appear and wait for an answer) and ended after SECONDS; sets $elapsed and $timed_out.
retry_install_within()
{
    local limit=$1 name=$2 started
    shift 2
    log="$work/$name.log"
    rm -f "$log"
    wine msiexec /x "$package" /qn >/dev/null 2>&1 || true
    # The Wine processes of this run must start with the display: wait for the running server to end.
    wineserver -w || true
    started=$(date +%s)
    set +e
    velmora_with_display timeout -k 10 "$limit" wine msiexec /i "$package" /qn /l*v "$log" "$@" >/dev/null 2>&1
    status=$?
    set -e
    elapsed=$(($(date +%s) - started))
    # After a time-out the installer's processes may still hold a box: end this prefix's server.
    timed_out=false
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        timed_out=true
        wineserver -k || true
    fi
    wineserver -w || true
    current=$name
}

checks_retry_dialogs()
{
    local dir
    dir=$(scratch retry)
    printf 'A' >"$dir/a.txt"
    install retry E2E_RETRY=1 \
        'DIRS_TO_CREATE=C:\velmora-wine\e2e-retry\d1\d2\| C:\velmora-wine\e2e-retry\d3 |' \
        'FILES_TO_COPY=C:\velmora-wine\e2e-retry\a.txt|C:\velmora-wine\e2e-retry\a.txt>C:\velmora-wine\e2e-retry\named\b.txt' \
        'INSTALL_DIR=C:\velmora-wine\e2e-retry\inst'
    expect_result 0
    expect_log "Action start [0-9:]+: RetryCreateDirs\."
    expect_log "Action start [0-9:]+: RetryCopyFiles\."
    expect_true "the directory list was created" test -d "$dir/d1/d2" -a -d "$dir/d3"
    expect_true "the file without a target went into INSTALL_DIR" cmp -s "$dir/inst/a.txt" "$dir/a.txt"
    expect_true "the file with a target was copied under its new name" cmp -s "$dir/named/b.txt" "$dir/a.txt"
    expect_true "the installation completed" registry_key_exists 'HKLM\Software\VelmoraE2E'

    dir=$(scratch retry-mismatch)
    install retry-mismatch E2E_RETRY_MISMATCH=1 'DIRS_TO_CREATE=C:\velmora-wine\e2e-retry-mismatch\never'
    expect_result 1603
    expect_log "Action start [0-9:]+: RetryMismatch\."
    expect_true "an unknown keyword does nothing" test ! -e "$dir/never"
    expect_true "nothing was installed" registry_key_missing 'HKLM\Software\VelmoraE2E'

    # The start of a service that does not exist fails at once; with a box the run would hit the limit.
    retry_install_within 120 retry-unattended E2E_RETRY_UNATTENDED=1 'TAVIKSVC_SERVICE_UNIQUENAME=VelmoraNoSuchTavikSvc'
    echo "[retry-unattended] the /qn installation ended after ${elapsed}s"
    expect_true "the /qn installation ended by itself (no box waited)" test "$timed_out" = false
    expect_result 1603
    expect_log "Action start [0-9:]+: RetryUnattended\."
    expect_true "the installation ended within the step's own waits (${elapsed}s)" test "$elapsed" -lt 60
    expect_true "nothing was installed" registry_key_missing 'HKLM\Software\VelmoraE2E'
}
