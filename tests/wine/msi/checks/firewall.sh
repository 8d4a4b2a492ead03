# The firewall session action inside a real msiexec run (sourced by run_e2e.sh).
# Scenario property E2E_FIREWALL=1 runs WindowsFirewallRemoveRuleExt immediately and deferred, on the
# rule named by E2E_FW_RULE. The action writes nothing and Wine's firewall objects change nothing, so
# this shows only that both forms run inside the installation without failing it (a missing entry
# point would pass too); the winetest check RemoveRuleExtReturnsTheReadResultAndLeavesTheApartment runs
# the export in a real session, and the host simulation tests what it does to the firewall.
checks_firewall()
{
    install firewall E2E_FIREWALL=1 'E2E_FW_RULE=Velmora e2e rule'
    expect_result 0
    expect_log "Action ended [0-9:]+: RemoveFwRuleNow\. Return value 1\."
    expect_property RemoveFwRuleDeferred "Velmora e2e rule"
    expect_log "Action ended [0-9:]+: RemoveFwRuleDeferred\. Return value 1\."
    expect_true "the installation completed" \
        registry_key_exists 'HKLM\Software\VelmoraE2E'
}
