// Path and file helpers: exported for setup scripts, and shared by the other exports.
#pragma once

#include "framework/exports.h"

namespace velmora
{
// The path, exactly as given, names an existing directory (no separator is removed first).
bool IsDirectoryPath(const char* path);

// Creates the directory with all its missing parents, outermost first. Removes one trailing
// separator from `path` itself. TRUE when the directory exists afterwards.
BOOL CreateDirectoryRecursive(char* path);
} // namespace velmora
