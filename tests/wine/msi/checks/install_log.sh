# The lines of the session actions in the installer's verbose log (sourced by run_e2e.sh).
# E2E_INSTALL_LOG=1 runs DeleteServiceExt deferred on "VelmoraNoSuchSvc", which does not exist, and
# RepeatCustomActionKVConnectService immediate with START_SERVICE of a misspelt service; both fail and
# are non-fatal (Return="ignore"), so the installation succeeds and the log says why each failed.
# E2E_LOG_LINES=1 runs RepeatCustomActionTavikService with CREATE_DIRS and then COPY_FILES on lists
# whose lines are cut or carry no code of their own; both non-fatal as well.

checks_install_log()
{
    # Brackets and braces in the service name: the log shows them as they are, not formatted by the
    # installer. (The name comes from the command line: a set-property action would format them before
    # the action saw them; Wine's does so even when they are escaped.)
    install install-log E2E_INSTALL_LOG=1 'KVCONNECT_SERVICE_UNIQUENAME=VelmoraNoSuch[ProductName][1]{x}'
    expect_result 0
    expect_log "Action start [0-9:]+: LogDeleteService\."
    # Each code with the system's text (Wine's own wording) and the value the step worked on.
    expect_log '^Velmora: DeleteServiceExt: OpenService failed, error code = 1060 \(Service does not exist\.\): VelmoraNoSuchSvc$'
    expect_log '^Velmora: DeleteServiceExt: deleting the service failed: VelmoraNoSuchSvc$'
    expect_log '^Velmora: RepeatCustomActionKVConnectService: OpenService failed, error code = 1060 \(Service does not exist\.\): VelmoraNoSuch\[ProductName\]\[1\]\{x\}$'
    expect_log '^Velmora: RepeatCustomActionKVConnectService: START_SERVICE attempt 1 failed, error code = 1060 \(Service does not exist\.\): KVCONNECT_SERVICE_UNIQUENAME "VelmoraNoSuch\[ProductName\]\[1\]\{x\}"$'
    expect_log '^Velmora: RepeatCustomActionKVConnectService: no question asked: the installation has no user interface$'
    expect_log '^Velmora: RepeatCustomActionKVConnectService: result = 1060$'
    expect_true "the installation completed" registry_key_exists 'HKLM\Software\VelmoraE2E'

    # A copy entry of 503 bytes (251 + '>' + 251, within the list's limits) whose source does not exist:
    # the line is cut at its end, after the verdict and the copy's own error code. A blank directory
    # entry is refused for what it is, without the error of the entry before it.
    local dir source target
    dir=$(scratch lines)
    source='C:\Src\'$(printf 's%.0s' $(seq 244))
    target='C:\velmora-wine\e2e-lines\'$(printf 'd%.0s' $(seq 200))'\'$(printf 'f%.0s' $(seq 24))
    rm -rf "$WINEPREFIX/drive_c/ok"
    install log-lines E2E_LOG_LINES=1 'DIRS_TO_CREATE=Q:\nodrive\x|   |C:\ok' "FILES_TO_COPY=$source>$target"
    expect_result 0
    expect_true "the copy entry is 503 bytes" test "$(printf '%s>%s' "$source" "$target" | wc -c)" -eq 503
    expect_log '^Velmora: RepeatCustomActionTavikService: CreateDirectory failed, error code = [1-9][0-9]* \([^()]+\): Q:\\nodrive\\x$'
    expect_log '^Velmora: RepeatCustomActionTavikService: directory entry 2 rejected \(blank\)$'
    expect_true "the entry after the blank one was created" test -d "$WINEPREFIX/drive_c/ok"
    expect_log '^Velmora: RepeatCustomActionTavikService: CopyFile failed, error code = [1-9][0-9]* \([^()]+\): C:\\Src\\s{244}>C:\\velmora-wine\\e2e-lines\\d+$'
    expect_log '^Velmora: RepeatCustomActionTavikService: COPY_FILES attempt 1 failed, error code = [1-9][0-9]* \([^()]+\): FILES_TO_COPY "C:\\Src\\s+'
    expect_true "the copy's target directory was created" test -d "$dir/$(printf 'd%.0s' $(seq 200))"
    # The two lines, for the record of the run.
    tr -d '\r' <"$log" | grep -E '^Velmora: RepeatCustomActionTavikService: (CopyFile failed|directory entry 2)' || true
    rm -rf "$WINEPREFIX/drive_c/ok"
}
