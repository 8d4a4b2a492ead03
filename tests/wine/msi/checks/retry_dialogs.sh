# The retry actions inside a real msiexec run, on the paths that ask no question (sourced by
# run_e2e.sh; a failing step would show a question box, which a /qn run cannot answer).
# E2E_RETRY=1 runs RepeatCustomActionTavikService with CREATE_DIRS and then with COPY_FILES;
# E2E_RETRY_MISMATCH=1 runs RepeatCustomActionKVConnectService with CREATE_DIRS, a keyword it does not
# know, whose result 1 fails the installation.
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
}
