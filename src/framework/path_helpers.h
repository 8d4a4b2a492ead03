// Path and file helpers: exported for setup scripts, and shared by the other exports.
#pragma once

#include "framework/install_log.h"

#include <velmora.h>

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
// `ownAttributes`, when given, receives the attributes read of `path` itself when it existed as a
// directory (INVALID_FILE_ATTRIBUTES otherwise), for the caller that writes into it.
DirectoryOutcome CreateDirectoryTree(char* path, DWORD* ownAttributes = nullptr);

// A junction, a mount point or a symbolic link (FILE_ATTRIBUTE_REPARSE_POINT). Whoever could leave one
// where the elevated installer writes would choose where the write lands.
bool IsLinkOrJunction(DWORD attributes);
// Before a write to `path`: true, with one log line that names it, when it is a link or junction
// (`attributes` as already read for it, or read here). Only the object the path names is examined,
// not the directories on the way to it.
bool RefusedAsLink(const InstallLog& log, const char* path, DWORD attributes);
bool RefusedAsLink(const InstallLog& log, const char* path);
} // namespace velmora
