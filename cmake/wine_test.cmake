# velmora_wine_test(NAME TIMEOUT [PREFIX DIR] [ENVIRONMENT VAR=VALUE...]): the properties of a test
# that runs under Wine. All of them take the one lock (their wineservers, displays and timed checks must
# not meet) and a Wine prefix of this build tree's own, so that separate checkouts never share one:
# "wine-prefix" unless PREFIX names another (a locale, a zone or a class registration of its own).
function(velmora_wine_test name timeout)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "PREFIX" "ENVIRONMENT")
    if(NOT arg_PREFIX)
        set(arg_PREFIX wine-prefix)
    endif()
    set(environment "VELMORA_WINE_PREFIX=${CMAKE_BINARY_DIR}/${arg_PREFIX}" ${arg_ENVIRONMENT})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} RESOURCE_LOCK velmora_wine_prefix
        ENVIRONMENT "${environment}")
endfunction()

# velmora_wine_tests(NAME TIMEOUT COMMAND ARG... [WORK_DIRECTORY DIR] [PREFIX DIR] [ENVIRONMENT VAR=VALUE...]):
# one Wine test in both kinds of prefix. NAME runs in a 32-bit prefix; NAME_win64 runs the same command
# in a 64-bit one (VELMORA_WINEARCH=win64, prefix DIR-win64), where the 32-bit DLL and test programs run
# under WOW64 as on most machines. A PREFIX of the suite's own is removed when the suite has passed.
# WORK_DIRECTORY, when given, is the command's last argument, with "-win64" for the second test, so
# that each keeps its own packages and logs.
function(velmora_wine_tests name timeout)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "PREFIX;WORK_DIRECTORY" "COMMAND;ENVIRONMENT")
    set(command ${arg_COMMAND})
    if(NOT arg_PREFIX)
        set(arg_PREFIX wine-prefix)
    else()
        # A prefix of one suite's own goes when the suite has passed: see in_own_prefix.sh.
        list(PREPEND command ${CMAKE_SOURCE_DIR}/tests/wine/in_own_prefix.sh)
    endif()
    foreach(kind win32 win64)
        set(test ${name})
        set(prefix ${arg_PREFIX})
        set(work ${arg_WORK_DIRECTORY})
        if(kind STREQUAL "win64")
            set(test ${name}_win64)
            set(prefix ${arg_PREFIX}-win64)
            if(work)
                set(work ${work}-win64)
            endif()
        endif()
        add_test(NAME ${test} COMMAND ${command} ${work})
        velmora_wine_test(${test} ${timeout} PREFIX ${prefix}
            ENVIRONMENT VELMORA_WINEARCH=${kind} ${arg_ENVIRONMENT})
    endforeach()
endfunction()
