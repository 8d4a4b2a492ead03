#include "framework/path_helpers.h"

#include "framework/export_boundary.h"
#include "framework/install_log.h"
#include "framework/text.h"

#include <cstring>

using namespace velmora;

namespace
{
bool IsDirectoryAttributes(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The parent of p: p cut after its last separator; a drive prefix always belongs to it.
// Fits in MAX_PATH because it is never longer than p.
void ParentPath(const char* p, char (&parent)[MAX_PATH])
{
    const char* separator = FindLastSeparator(p);
    size_t keep = separator ? static_cast<size_t>(separator - p) + 1 : 0;
    if (keep < 2 && p[0] && p[1] == ':' && !IsLeadByte(p[0])) keep = 2;
    std::memcpy(parent, p, keep);
    parent[keep] = '\0';
    // A run of separators is one separator to Windows: the parent of 'C:\a\\b' is 'C:\a\', so that
    // 'C:\a' is not asked for twice.
    while (keep > 3)
    {
        char last = parent[keep - 1];
        parent[keep - 1] = '\0';
        if (!HasTrailingSeparator(parent))
        {
            parent[keep - 1] = last;
            break;
        }
        --keep;
    }
}
} // namespace

namespace
{
// A path that is not there is the existence checks' answer; any other failure to read its
// attributes leaves a line.
BOOL HasAttributes(const char* path, DWORD& attributes, const InstallLog& log)
{
    attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) return TRUE;
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        LogFailure(log, "GetFileAttributes", error, path);
    return FALSE;
}
} // namespace

namespace
{
void AppendSeparatorChecked(char* path, int size, const InstallLog& log)
{
    if (!path)
    {
        LogRejected(log, "buffer", "null pointer");
        return;
    }
    if (!AppendSeparator(path, size)) LogRejected(log, "buffer", "no room for the separator", path);
}

void RemoveSeparatorChecked(char* path, const InstallLog& log)
{
    if (path)
        RemoveOneTrailingSeparator(path);
    else
        LogRejected(log, "buffer", "null pointer");
}

BOOL IsExistingFile(const char* path, const InstallLog& log)
{
    if (!path)
    {
        LogRejected(log, "path", "null pointer");
        return FALSE;
    }
    DWORD attributes = 0;
    return HasAttributes(path, attributes, log) && !(attributes & FILE_ATTRIBUTE_DIRECTORY) ? TRUE : FALSE;
}

BOOL IsExistingDirectory(const char* path, const InstallLog& log)
{
    char copy[MAX_PATH];
    if (!path || !CopyText(copy, path)) // 260 characters or more never name a directory here
    {
        LogRejected(log, "path", path ? "too long" : "null pointer", path);
        return FALSE;
    }
    RemoveOneTrailingSeparator(copy);
    DWORD attributes = 0;
    return HasAttributes(copy, attributes, log) && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TRUE : FALSE;
}

BOOL CopyWindowsDirectory(char* buffer, int size, const InstallLog& log)
{
    // A size that is not positive cannot describe a buffer: nothing is asked, nothing written.
    if (!buffer || size <= 0)
    {
        LogRejected(log, "buffer", buffer ? "size not positive" : "null pointer");
        return FALSE;
    }
    UINT written = GetSystemWindowsDirectoryA(buffer, static_cast<UINT>(size));
    if (written == 0)
    {
        LogFailure(log, "GetSystemWindowsDirectory", GetLastError());
        return FALSE;
    }
    if (written > static_cast<UINT>(size))
    {
        LogRejected(log, "buffer", "too small for the Windows directory");
        return FALSE;
    }
    return TRUE;
}
} // namespace

VELMORA_EXPORT void WINAPI AppendTrailingSlash(char* path, int size)
{
    return GuardExport(AppendSeparatorChecked, path, size, DebugTrace("AppendTrailingSlash"));
}

VELMORA_EXPORT void WINAPI RemoveTrailingSlash(char* path)
{
    return GuardExport(RemoveSeparatorChecked, path, DebugTrace("RemoveTrailingSlash"));
}

VELMORA_EXPORT BOOL WINAPI FileExists(const char* path)
{
    return GuardExport(FALSE, IsExistingFile, path, DebugTrace("FileExists"));
}

VELMORA_EXPORT BOOL WINAPI DirectoryExists(const char* path)
{
    return GuardExport(FALSE, IsExistingDirectory, path, DebugTrace("DirectoryExists"));
}

VELMORA_EXPORT BOOL WINAPI GetWindowsSystemDirectory(char* buffer, int size)
{
    return GuardExport(FALSE, CopyWindowsDirectory, buffer, size, DebugTrace("GetWindowsSystemDirectory"));
}

namespace velmora
{
bool AppendSeparator(char* path, int size)
{
    if (!*path || HasTrailingSeparator(path)) return true;
    long long length = static_cast<long long>(std::strlen(path));
    if (length + 2 > size) return false; // no room for the separator and the terminator
    path[length] = '\\';
    path[length + 1] = '\0';
    return true;
}

bool IsFilePath(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectoryPath(const char* path)
{
    return IsDirectoryAttributes(GetFileAttributesA(path));
}

DirectoryOutcome CreateDirectoryTree(char* path, DWORD* ownAttributes)
{
    if (ownAttributes) *ownAttributes = INVALID_FILE_ATTRIBUTES;
    if (!path || !*path) return DirectoryOutcome::Unusable;
    if (std::strlen(path) >= MAX_PATH) return DirectoryOutcome::Unusable; // no Windows path call takes it
    RemoveOneTrailingSeparator(path);
    // 'C:\a\\' names 'C:\a' as well: asking Windows to create it a second time would fail.
    if (HasTrailingSeparator(path) && std::strlen(path) > 2) return CreateDirectoryTree(path, ownAttributes);
    if (std::strlen(path) <= 2) return DirectoryOutcome::Exists; // a drive such as 'C:' or a lone separator
    DWORD existing = GetFileAttributesA(path);
    if (IsDirectoryAttributes(existing))
    {
        if (ownAttributes) *ownAttributes = existing;
        return DirectoryOutcome::Exists;
    }

    char parent[MAX_PATH];
    ParentPath(path, parent);
    if (!*parent) return DirectoryOutcome::NoParent;
    DirectoryOutcome parentOutcome = CreateDirectoryTree(parent);
    if (parentOutcome != DirectoryOutcome::Exists) return parentOutcome;

    SECURITY_ATTRIBUTES attributes = {};
    static_assert(sizeof(attributes) == 12, "the record the directory is created with");
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = nullptr; // the new directory's default security
    attributes.bInheritHandle = TRUE;
    return CreateDirectoryA(path, &attributes) ? DirectoryOutcome::Exists : DirectoryOutcome::CallFailed;
}

BOOL CreateDirectoryRecursive(char* path)
{
    return CreateDirectoryTree(path) == DirectoryOutcome::Exists ? TRUE : FALSE;
}

bool IsLinkOrJunction(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool RefusedAsLink(const InstallLog& log, const char* path, DWORD attributes)
{
    if (!IsLinkOrJunction(attributes)) return false;
    LogLine(log, "write refused (a link or junction): %s", path);
    return true;
}

bool RefusedAsLink(const InstallLog& log, const char* path)
{
    // A target that is not there yet is the usual case: its ERROR_FILE_NOT_FOUND is no failure of the
    // caller's, whose last error stays as its own calls leave it.
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesA(path);
    SetLastError(error);
    return RefusedAsLink(log, path, attributes);
}
} // namespace velmora
