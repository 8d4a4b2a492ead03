// What several Wine checks share beyond the harness: the exports typed by their declarations in the
// public header, the test tree's service program and services, and programs started and waited for.
#pragma once

#include "harness.h"

#include <velmora.h>

#include <string>

// The export `name` of the library under test, with the type that velmora.h declares for it; null
// (and a recorded failure) when the library does not export it.
#define EXPORT_OF(name) ::harness::exportOf<decltype(&::name)>(#name)

namespace wine
{
// velmora_testsvc.exe beside the test program, without quotes.
std::string TestServiceProgram();
// Stops the service if it runs (waiting up to 5 s) and deletes it; nothing when there is none.
void RemoveService(const std::string& name);
// The service's state as the manager reports it now; 0 when it cannot be read.
DWORD ServiceState(const std::string& name);

// Copies sleeper.exe from beside the test program to `path` (a program that runs until it is
// terminated, or for the milliseconds given as its argument); false when the copy fails.
bool CopySleeper(const std::string& path);
// Starts the program without a window: "PROGRAM" ARGUMENTS. The process handle, or nullptr.
HANDLE StartProgram(const std::string& program, const std::string& arguments = "");
// The exit code once the process has ended within `ms`; STILL_ACTIVE when it has not.
DWORD ExitCodeAfterWait(HANDLE process, DWORD ms);

// Whether this 32-bit process runs under WOW64 (a 64-bit prefix), as the system reports it; a failed
// question is recorded and counts as no.
bool RunsUnderWow64();

// A value of an INI file as the profile API reads it; "(missing)" when there is none.
std::string IniValue(const std::string& file, const char* section, const char* key);

// The system clock in seconds since 1970-01-01 00:00:00 UTC.
long long NowUtc();
// A date as the due-date exports read it, YYYYMMDD, with the fields as given (a month 13 stays 13).
std::string DateText(int year, int month, int day);
// Wine hands the Unix TZ to the Windows environment too, where the C runtime would read it in the
// Windows form, with the United States' summer-time rules. Without it the runtime takes the system's
// zone, as on a Windows machine: the zone that Wine was started in, with that zone's summer time.
void RuntimeUsesTheSystemZone();
} // namespace wine
