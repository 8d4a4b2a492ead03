// Path and file helpers: exported for setup scripts, and shared by the other exports.
#pragma once

#include "framework/exports.h"

VELMORA_EXPORT void WINAPI AppendTrailingSlash(char* path, int size);
VELMORA_EXPORT void WINAPI RemoveTrailingSlash(char* path);
VELMORA_EXPORT BOOL WINAPI FileExists(const char* path);
VELMORA_EXPORT BOOL WINAPI DirectoryExists(const char* path);
VELMORA_EXPORT BOOL WINAPI GetWindowsSystemDirectory(char* buffer, int size);
VELMORA_EXPORT BOOL WINAPI GetFileVersionProductName(const char* path, char* buffer, int size);

namespace velmora
{
// The path, exactly as given, names an existing directory (no separator is removed first).
bool IsDirectoryPath(const char* path);

// Creates the directory with all its missing parents, outermost first. Removes one trailing
// separator from `path` itself. TRUE when the directory exists afterwards.
BOOL CreateDirectoryRecursive(char* path);
} // namespace velmora
