# velmora_delay_load(TARGET SCOPE DLLS NAME... LIBRARIES LIBRARY...): TARGET (or, with INTERFACE, what
# links it) loads each DLL NAME.dll at first use, through the short import libraries LIBRARIES made by
# llvm-dlltool. The link is lld's: its MinGW driver writes the delay-import descriptors and the data
# directory that names them, where GNU ld leaves the directory empty. gcc's -fuse-ld=lld would take
# GNU ld here without a word; the gcc driver file lld_linker.gcc names ld.lld as the linker, and lld
# takes no plugin.
find_program(VELMORA_LLD ld.lld REQUIRED) # at configure time, not at the first link (Debian package lld)
function(velmora_delay_load target scope)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DLLS;LIBRARIES")
    target_link_options(${target} ${scope} -specs=${CMAKE_SOURCE_DIR}/cmake/lld_linker.gcc -fno-use-linker-plugin)
    # The header as GNU ld writes it: OS and subsystem version 4.0 (lld would write 6.0, which
    # older loaders refuse), the stack that a program reserves, and no Terminal Server awareness
    # claimed for a program.
    target_link_options(${target} ${scope} -Wl,--major-os-version=4,--minor-os-version=0
                        -Wl,--major-subsystem-version=4,--minor-subsystem-version=0
                        -Wl,--stack=0x200000 -Wl,--disable-tsaware)
    foreach(dll IN LISTS arg_DLLS)
        target_link_options(${target} ${scope} -Wl,--delayload=${dll}.dll)
    endforeach()
    target_link_libraries(${target} ${scope} ${arg_LIBRARIES})
endfunction()
