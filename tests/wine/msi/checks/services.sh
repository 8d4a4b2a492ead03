# The service session actions inside a real msiexec run (sourced by run_e2e.sh).
# Scenario property E2E_SERVICES=1 runs QueryServiceConfigExt on E2E_SVC_NAME (the account goes to
# E2E_SVC_ACCOUNT), then DeleteServiceExt on it.
checks_services()
{
    local name=VelmoraE2ESvc key='HKLM\System\CurrentControlSet\Services\VelmoraE2ESvc'
    wine sc delete "$name" >/dev/null 2>&1 || true
    wine sc create "$name" binPath= 'C:\windows\system32\notepad.exe' >/dev/null 2>&1
    expect_true "the service to query exists" registry_key_exists "$key"

    install services E2E_SERVICES=1 "E2E_SVC_NAME=$name" E2E_SVC_ACCOUNT=before
    expect_result 0
    expect_property E2E_SVC_ACCOUNT "LocalSystem"
    expect_true "DeleteServiceExt deleted the service" registry_key_missing "$key"

    # Neither action reports a service that is not there: the property stays, the installation succeeds.
    install services-missing E2E_SERVICES=1 "E2E_SVC_NAME=$name" E2E_SVC_ACCOUNT=before
    expect_result 0
    expect_property E2E_SVC_ACCOUNT "before"
    expect_log "Action ended [0-9:]+: DeleteServiceExt\. Return value 1\."
}
