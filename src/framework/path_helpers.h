// Path and file helpers: exported for setup scripts, and shared by the other exports.
#pragma once

#include "framework/exports.h"

namespace velmora
{
// The workers of AppendTrailingSlash and FileExists, for the library's own use: they write no line.
// False when there is no room for the separator (the path is left as it is).
bool AppendSeparator(char* path, int size);
bool IsFilePath(const char* path);
// The path, exactly as given, names an existing directory (no separator is removed first).
bool IsDirectoryPath(const char* path);

// Creates the directory with all its missing parents, outermost first. Removes one trailing
// separator from `path` itself. TRUE when the directory exists afterwards.
BOOL CreateDirectoryRecursive(char* path);

// What CreateDirectoryRecursive came to, for a log line that names the cause of a failure.
enum class DirectoryOutcome
{
    Exists,
    CallFailed, // CreateDirectoryA failed: the thread's last error is its error
    Unusable,   // empty, or 260 characters or more: no call was made for it
    NoParent,   // a relative path whose first directory does not exist: nothing to create it in
};
DirectoryOutcome CreateDirectoryTree(char* path);
} // namespace velmora
