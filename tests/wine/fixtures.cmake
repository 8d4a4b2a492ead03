# Helper programs and DLLs of the checks, built beside the test program.

# Processes, registration and launching: a program to terminate, a program that leaves a marker
# file, and COM server DLLs whose registration succeeds or fails.
add_executable(sleeper fixtures/sleeper.c)
add_executable(marker fixtures/marker.c)
add_library(comserver SHARED fixtures/comserver.c)
add_library(comserver_failing SHARED fixtures/comserver.c)
target_compile_definitions(comserver_failing PRIVATE FAIL_REGISTRATION)
set_target_properties(comserver comserver_failing PROPERTIES PREFIX "")
# The registration tool looks the entry points up by their plain names.
target_link_options(comserver PRIVATE -Wl,--kill-at)
target_link_options(comserver_failing PRIVATE -Wl,--kill-at)
add_dependencies(wine_fixtures sleeper marker comserver comserver_failing)

# The tiny service of the service checks.
add_executable(velmora_testsvc fixtures/testsvc.c)
set_target_properties(velmora_testsvc PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELMORA_WINE_BIN})
target_link_libraries(velmora_testsvc PRIVATE advapi32)
add_dependencies(wine_fixtures velmora_testsvc)
# A faulty export that writes past its buffer, for velcall's guard.
add_library(overrun SHARED fixtures/overrun.c)
set_target_properties(overrun PROPERTIES PREFIX "")
target_link_options(overrun PRIVATE -Wl,--kill-at)
add_dependencies(wine_fixtures overrun)
