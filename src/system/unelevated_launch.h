// Starting a program from the elevated setup with the rights of the logged-on user.
#pragma once

#include <velmora.h>

namespace velmora
{
enum LaunchResult
{
    kNotStarted = 0,
    kStartedWithShellToken = 1,
    kStartedWithOwnToken = 2,
};

// Starts the command line with a copy of the desktop shell's token and, when that cannot be done,
// with the caller's own token. The caller's own token must be open for privilege adjustment, or
// nothing is started.
int LaunchWithShellToken(WCHAR* commandLine, const WCHAR* currentDirectory);
} // namespace velmora
