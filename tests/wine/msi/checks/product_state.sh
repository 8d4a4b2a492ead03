# The product-state actions inside a real msiexec run (sourced by run_e2e.sh).
# Scenario property E2E_PRODUCT=1 runs, in this order: IsPreDueDateExt on E2E_DUEDATE,
# CheckIfTavikIsInstalled on E2E_PROGRAM, CheckIfTavikDirExists, CheckIfOfficeAddinsAreInstalled,
# CreateWebupdateCfg and PrepareNetupdate.
checks_product_state()
{
    local dir win versioned id
    dir=$(scratch product)
    win='C:\velmora-wine\e2e-product'
    versioned="$work/../versioned.dll"
    id="E2E_$$"
    mkdir -p "$dir/install" "$dir/cfg" "$dir/data"
    # A program with a version resource, under the main program's name; no add-in beside it.
    cp "$versioned" "$dir/install/Tavik.exe"
    printf 'setup 5.2.1' >"$dir/setup-source.exe"
    printf '[Settings]\r\nInstallId=%s\r\nCfgStorageDir=%s\\cfg\r\n' "$id" "$win" >"$dir/install/tavik_versions.ini"
    printf '[Settings]\r\nDataPath=%s\\data\\\r\n' "$win" >"$dir/cfg/tavik_${id}_DefaultProfile.ini"

    install product E2E_PRODUCT=1 E2E_DUEDATE=$(date -d tomorrow +%Y%m%d) \
        "E2E_PROGRAM=$win\\install\\Tavik.exe" "INSTALL_DIR=$win\\install\\" \
        "AI_SETUPEXEPATH=$win\\setup-source.exe" TAVIK_VERSION=5.2.1 INSTALL_FILENAME=TavikSetup_5.2.1.exe \
        "TAVIK_NETUPDATE_DIR=$win\\net\\deeper"
    expect_result 0
    expect_property TAVIK_SHOW_DUEDATE_DLG "True"
    expect_property TAVIK_INSTALLED_PRODUCT_NAME "TaVik Testprodukt"
    expect_property TAVIK_DIR_EXISTS "True"
    expect_property TAVIK_OFFICE_ADDINS_INSTALLED "False"
    expect_property NETUPDEBUG "8_FinishedPrep_FailedProfiles: 0 of 1\\."
    expect_true "webupdate.cfg in the network-update directory" \
        grep -q '^Path=TavikSetup_5.2.1.exe' "$dir/net/deeper/webupdate.cfg"
    expect_true "webupdate.cfg in the profile's webupdate folder" \
        grep -q '^zrk_setup=5.2.1' "$dir/data/webupdate/webupdate.cfg"
    expect_true "the setup program copied beside it" \
        cmp -s "$dir/setup-source.exe" "$dir/data/webupdate/TavikSetup_5.2.1.exe"

    # A past due date writes nothing; without the program, no product name; without the versions
    # file, the preparation fails and so does the installation.
    rm "$dir/install/tavik_versions.ini" "$dir/install/Tavik.exe"
    install product-missing E2E_PRODUCT=1 E2E_DUEDATE=$(date -d yesterday +%Y%m%d) \
        "E2E_PROGRAM=$win\\install\\Tavik.exe" "INSTALL_DIR=$win\\install" \
        "AI_SETUPEXEPATH=$win\\setup-source.exe" TAVIK_VERSION=5.2.1 INSTALL_FILENAME=TavikSetup_5.2.1.exe \
        "TAVIK_NETUPDATE_DIR=$win\\net"
    expect_result 1603
    expect_true "no due-date property" \
        bash -c "! tr -d '\r' <'$log' | grep -q '^Property([SC]): TAVIK_SHOW_DUEDATE_DLG = '"
    expect_property TAVIK_INSTALLED_PRODUCT_NAME "0"
    expect_property TAVIK_DIR_EXISTS "False"
    expect_property NETUPDEBUG "1_Validated"
    expect_true "nothing was installed" \
        registry_key_missing 'HKLM\Software\VelmoraE2E'
}
