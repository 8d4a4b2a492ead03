// Ending every running copy of a program, and clearing the icons it left in the notification area.
#pragma once

#include <velmora.h>

#include <msi.h>

namespace velmora
{
// Moves the mouse over every 5-pixel grid point of a toolbar, column by column, so that the shell
// drops the icons whose processes have ended.
void SweepNotifyToolbar(HWND toolbar);

// True when a process's image path is the target path: whole texts, letter case aside (in the
// rules of the ANSI code page; double-byte characters compare as they stand).
bool ImagePathMatches(const char* imagePath, const char* targetPath);
} // namespace velmora
