# The installation id actions inside a real msiexec run (sourced by run_e2e.sh).
# Scenario property E2E_IDENTITY=1 runs GenerateTavikInstallationId, then GetInstallIdFromVersionsIni;
# E2E_ABORT=1 adds the conditioned AbortInstallation.
checks_identity()
{
    local dir empty today after
    dir=$(scratch identity)
    printf '[Settings]\r\nInstallId=STORED-ID\r\n' >"$dir/tavik_versions.ini"
    today=$(date -u +%Y%m%d)

    install identity E2E_IDENTITY=1 'INSTALL_DIR=C:\velmora-wine\e2e-identity\'
    after=$(date -u +%Y%m%d)
    expect_result 0
    # The new id as GenerateTavikInstallationId set it (copied before the stored one replaced it):
    # the computer name, the UTC date and the time to the millisecond.
    expect_property E2E_GENERATED_ID ".{1,15}_(${today}|${after})_[0-9]{9}"
    expect_property TAVIK_INSTALL_ID "STORED-ID"
    expect_true "the versions file is only read" \
        cmp -s "$dir/tavik_versions.ini" <(printf '[Settings]\r\nInstallId=STORED-ID\r\n')
    expect_true "the installation completed" \
        registry_key_exists 'HKLM\Software\VelmoraE2E'

    # No versions file: GetInstallIdFromVersionsIni leaves the new id in place.
    empty=$(scratch identity-empty)
    today=$(date -u +%Y%m%d)
    install identity-new E2E_IDENTITY=1 'INSTALL_DIR=C:\velmora-wine\e2e-identity-empty'
    after=$(date -u +%Y%m%d)
    expect_result 0
    expect_property TAVIK_INSTALL_ID ".{1,15}_(${today}|${after})_[0-9]{9}"
    expect_true "no versions file is written" test ! -e "$empty/tavik_versions.ini"

    install identity-abort E2E_IDENTITY=1 E2E_ABORT=1 'INSTALL_DIR=C:\velmora-wine\e2e-identity\'
    expect_result 1603
    expect_log "Action start [0-9:]+: Abort\."
    # The actions before it ran; the installation itself did not happen.
    expect_property TAVIK_INSTALL_ID "STORED-ID"
    expect_true "nothing was installed" \
        registry_key_missing 'HKLM\Software\VelmoraE2E'
}
