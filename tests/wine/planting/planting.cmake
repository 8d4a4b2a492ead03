# The planting test's programs and stand-in DLLs, in planting/ of the test tree (run_planting.sh).
set(PLANTING_BIN ${CMAKE_CURRENT_BINARY_DIR}/planting)
set(PLANTING_DIR ${CMAKE_CURRENT_SOURCE_DIR}/planting)

# A stand-in of each system DLL that is no KnownDLL and that the library, velcall or the system's
# own DLLs of those import: named as the DLL, failing stubs of what is imported from it.
set(planting_markers)
foreach(name msi version netapi32 secur32 wtsapi32 cabinet dnsapi)
    add_library(marker_${name} SHARED ${PLANTING_DIR}/marker_dll.c)
    string(TOUPPER ${name} upper)
    target_compile_definitions(marker_${name} PRIVATE MARKER_${upper})
    target_compile_options(marker_${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    target_link_options(marker_${name} PRIVATE -Wl,--kill-at -s)
    set_target_properties(marker_${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
        RUNTIME_OUTPUT_DIRECTORY ${PLANTING_BIN}/markers)
    list(APPEND planting_markers marker_${name})
endforeach()

# The hosts: none imports msi.dll or version.dll; their own installer calls load it from the system
# folder (tools/common/system_msi.cpp) after the library has been loaded.
add_library(planting_checks OBJECT ${PLANTING_DIR}/planting_checks.cpp
    ${CMAKE_SOURCE_DIR}/tools/common/msi_package.cpp)
target_include_directories(planting_checks PRIVATE ${CMAKE_SOURCE_DIR}/tools/common ${CMAKE_SOURCE_DIR}/include)
target_compile_options(planting_checks PRIVATE -Wall -Wextra)
target_link_libraries(planting_checks PUBLIC velmora_system_msi)
add_executable(loader_host ${PLANTING_DIR}/loader_host.c)
add_executable(linked_host ${PLANTING_DIR}/linked_host.c)
target_include_directories(linked_host PRIVATE ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(linked_host PRIVATE ${CMAKE_BINARY_DIR}/libVelmora.dll.a)
foreach(host loader_host linked_host)
    target_include_directories(${host} PRIVATE ${PLANTING_DIR})
    target_compile_options(${host} PRIVATE -Wall -Wextra)
    target_link_libraries(${host} PRIVATE planting_checks)
    set_target_properties(${host} PROPERTIES LINKER_LANGUAGE CXX RUNTIME_OUTPUT_DIRECTORY ${PLANTING_BIN})
    add_dependencies(${host} Velmora)
endforeach()
add_dependencies(wine_fixtures loader_host linked_host ${planting_markers})
