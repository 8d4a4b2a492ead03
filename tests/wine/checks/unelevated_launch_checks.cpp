// Starting a program without elevation on Wine.
#include "../harness.h"

#include <string>

namespace
{
using LaunchFn = BOOL(WINAPI*)(const char*, const char*);
}

WINE_CHECK(UnelevatedLaunch, StartsTheProgramWithItsParameters)
{
    auto launch = harness::exportOf<LaunchFn>("ShellExecNonElevated");
    if (!launch) return;
    std::string dir = harness::scratch("launch");
    std::string marker = dir + "\\started.txt";
    // Wine has no shell window, so the program is started by the fallback with the caller's own
    // token; the shell-token path is covered by the simulation.
    EXPECT_TRUE(launch((harness::programDirectory() + "\\marker.exe").c_str(), marker.c_str()));
    for (int i = 0; i < 100 && !harness::fileExists(marker); ++i)
        Sleep(100); // not waited for by the export
    EXPECT_TEXT("started", harness::readFile(marker));

    EXPECT_FALSE(launch((dir + "\\missing.exe").c_str(), nullptr));
    EXPECT_FALSE(launch("", "x"));
    EXPECT_FALSE(launch(nullptr, nullptr));
}
