# Helper programs and DLLs of the checks, built beside the test program.

# Processes, registration and launching: a program to terminate, a program that leaves a marker
# file, a stand-in for the desktop shell's window, windows of the notification area's classes (a
# program's own, or a stand-in shell's), and COM server DLLs whose registration succeeds or fails.
add_executable(sleeper fixtures/sleeper.c)
add_executable(marker fixtures/marker.c)
add_executable(shellwindow fixtures/shellwindow.c)
add_executable(traywindows fixtures/traywindows.c)
add_library(comserver SHARED fixtures/comserver.c)
add_library(comserver_failing SHARED fixtures/comserver.c)
target_compile_definitions(comserver_failing PRIVATE FAIL_REGISTRATION)
set_target_properties(comserver comserver_failing PROPERTIES PREFIX "")
# The registration tool looks the entry points up by their plain names.
target_link_options(comserver PRIVATE -Wl,--kill-at)
target_link_options(comserver_failing PRIVATE -Wl,--kill-at)
add_dependencies(wine_fixtures sleeper marker shellwindow traywindows comserver comserver_failing)

# The tiny service of the service checks.
add_executable(velmora_testsvc fixtures/testsvc.c)
set_target_properties(velmora_testsvc PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELMORA_WINE_BIN})
target_link_libraries(velmora_testsvc PRIVATE advapi32)
add_dependencies(wine_fixtures velmora_testsvc)
# A program planted as C:\Program.exe by the service path check: it leaves its command line beside
# itself when something runs it.
add_executable(planted fixtures/planted.c)
add_dependencies(wine_fixtures planted)
# A faulty export that writes past its buffer, for velcall's guard.
add_library(overrun SHARED fixtures/overrun.c)
set_target_properties(overrun PROPERTIES PREFIX "")
target_link_options(overrun PRIVATE -Wl,--kill-at)
add_dependencies(wine_fixtures overrun)
# Version resources of code page 932 for the double-byte checks: one as a resource compiler writes
# it, one in the narrow layout whose reported product-name length ends inside a character.
add_library(cp932_versioned SHARED fixtures/versioned.c fixtures/cp932_versioned.rc)
add_library(cp932_ansi_version SHARED fixtures/versioned.c fixtures/cp932_ansi_version.rc)
set_target_properties(cp932_versioned cp932_ansi_version PROPERTIES PREFIX "")
add_dependencies(wine_fixtures cp932_versioned cp932_ansi_version)

# In-process stand-ins for the firewall's and the object picker's COM classes, registered under the
# system's class identifiers in a prefix of their own (standins/run_standins.sh), and the program of
# their checks: the product's COM calls run through Wine's real runtime against objects that watch them.
file(GLOB COM_STANDIN_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/standins/*.cpp)
add_library(comstandins SHARED ${COM_STANDIN_SOURCES})
set_target_properties(comstandins PROPERTIES PREFIX "")
target_compile_definitions(comstandins PRIVATE _WIN32_WINNT=0x0601)
target_compile_options(comstandins PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-restrict)
target_link_options(comstandins PRIVATE -Wl,--kill-at)
target_link_libraries(comstandins PRIVATE ole32 oleaut32 uuid advapi32 user32)
add_executable(velmora_standintest ${CMAKE_CURRENT_SOURCE_DIR}/harness.cpp
    ${CMAKE_SOURCE_DIR}/tools/common/msi_package.cpp ${CMAKE_CURRENT_SOURCE_DIR}/standins/com_standin_checks.cpp)
target_include_directories(velmora_standintest PRIVATE ${CMAKE_SOURCE_DIR}/tools/common ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(velmora_standintest PRIVATE msi ole32 oleaut32)
target_compile_options(velmora_standintest PRIVATE -Wall -Wextra -Wno-unused-parameter)
add_dependencies(wine_fixtures comstandins velmora_standintest)

# 64-bit fixtures for the 64-bit prefix, built with the 64-bit cross compiler beside the others: the
# 64-bit Office add-in (the COM server above, also failing), a program to terminate, and stand-ins
# for the desktop shell's window and for its notification area.
find_program(VELMORA_MINGW64_CC x86_64-w64-mingw32-gcc REQUIRED)
set(fixtures64)
function(velmora_fixture64 output source)
    add_custom_command(OUTPUT ${VELMORA_WINE_BIN}/${output}
        COMMAND ${VELMORA_MINGW64_CC} -O2 -Wall -Wextra -Wno-unused-parameter ${ARGN}
                -o ${VELMORA_WINE_BIN}/${output} ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/${source}
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/${source} VERBATIM)
    set(fixtures64 ${fixtures64} ${VELMORA_WINE_BIN}/${output} PARENT_SCOPE)
endfunction()
velmora_fixture64(comserver64.dll comserver.c -shared -ladvapi32)
velmora_fixture64(comserver64_failing.dll comserver.c -shared -DFAIL_REGISTRATION -ladvapi32)
velmora_fixture64(sleeper64.exe sleeper.c)
velmora_fixture64(shellwindow64.exe shellwindow.c -luser32)
velmora_fixture64(traywindows64.exe traywindows.c -luser32)
add_custom_target(wine_fixtures64 DEPENDS ${fixtures64})
add_dependencies(wine_fixtures wine_fixtures64)
