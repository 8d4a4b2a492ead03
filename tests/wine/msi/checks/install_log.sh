# The lines of the session actions in the installer's verbose log (sourced by run_e2e.sh).
# E2E_INSTALL_LOG=1 runs DeleteServiceExt deferred on "VelmoraNoSuchSvc", which does not exist, and
# RepeatCustomActionKVConnectService immediate with START_SERVICE of a misspelt service; both fail and
# are non-fatal (Return="ignore"), so the installation succeeds and the log says why each failed.

checks_install_log()
{
    # Brackets and braces in the service name: the log shows them as they are, not formatted by the
    # installer. (The name comes from the command line: a set-property action would format them before
    # the action saw them; Wine's does so even when they are escaped.)
    install install-log E2E_INSTALL_LOG=1 'KVCONNECT_SERVICE_UNIQUENAME=VelmoraNoSuch[ProductName][1]{x}'
    expect_result 0
    expect_log "Action start [0-9:]+: LogDeleteService\."
    expect_log '^Velmora: DeleteServiceExt: OpenService failed, error code = 1060$'
    expect_log '^Velmora: DeleteServiceExt: deleting service VelmoraNoSuchSvc failed$'
    expect_log '^Velmora: RepeatCustomActionKVConnectService: OpenService failed, error code = 1060$'
    expect_log '^Velmora: RepeatCustomActionKVConnectService: START_SERVICE attempt 1 failed, error code = 1060 \(KVCONNECT_SERVICE_UNIQUENAME "VelmoraNoSuch\[ProductName\]\[1\]\{x\}"\)$'
    expect_log '^Velmora: RepeatCustomActionKVConnectService: no question asked: the installation has no user interface$'
    expect_log '^Velmora: RepeatCustomActionKVConnectService: result = 1060$'
    expect_true "the installation completed" registry_key_exists 'HKLM\Software\VelmoraE2E'
}
