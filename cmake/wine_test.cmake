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
