// CopyFileA over the simulated file system, with the refusals Windows gives.
#include "winsim/files.h"

#include <cstring>

using namespace winsim;

namespace
{
bool endsWithSeparator(const char* path)
{
    size_t n = std::strlen(path);
    return n && (path[n - 1] == '\\' || path[n - 1] == '/') &&
           !(n >= 2 && isLeadByte(static_cast<unsigned char>(path[n - 2])));
}

// Characters that no file name may hold ('*' and '?' are wildcards, the others are syntax).
bool hasInvalidNameCharacter(const char* path)
{
    for (const char* p = path; *p; ++p)
    {
        if (isLeadByte(static_cast<unsigned char>(*p)) && p[1])
            ++p;
        else if (std::strchr("<>\"|?*", *p))
            return true;
    }
    return false;
}

// Where the copy would go: the error Windows reports for the target, or 0 with `where` filled.
DWORD checkTarget(LPCSTR target, BOOL failIfExists, FileSystem::Resolved& where)
{
    if (!target) return ERROR_INVALID_PARAMETER;
    if (std::strlen(target) >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    if (!*target) return ERROR_PATH_NOT_FOUND;
    if (hasInvalidNameCharacter(target)) return ERROR_INVALID_NAME;
    auto r = fs().resolve(target);
    if (!r) return ERROR_BAD_NETPATH;
    where = *r;
    const FileNode* existing = fs().find(r->key);
    if (existing && existing->isDirectory()) return ERROR_ACCESS_DENIED; // a directory is never replaced
    if (endsWithSeparator(target)) return ERROR_INVALID_NAME;            // "name\" cannot name a file
    const FileNode* parent = r->parentKey.empty() ? nullptr : fs().find(r->parentKey);
    if (!parent || !parent->isDirectory()) return ERROR_PATH_NOT_FOUND;
    if (!existing) return 0;
    if (failIfExists) return ERROR_FILE_EXISTS;
    // Replacing opens the old file for writing: read-only and hidden files refuse it.
    if (existing->attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)) return ERROR_ACCESS_DENIED;
    return 0;
}
} // namespace

extern "C" BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists)
{
    logCall("CopyFileA", {text(lpExistingFileName), text(lpNewFileName), std::to_string(bFailIfExists)});
    if (auto e = injected("CopyFileA"))
    {
        setLastError(*e);
        return FALSE;
    }
    // The source is opened first, so its errors come before the target's. An empty name is no
    // path at all, as the file-opening call reports it.
    if (lpExistingFileName && !*lpExistingFileName)
    {
        setLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    DWORD error = 0;
    FileSystem::Resolved source;
    const FileNode* node = lookupPath(lpExistingFileName, error, &source);
    if (!node)
    {
        setLastError(error);
        return FALSE;
    }
    if (node->isDirectory())
    {
        setLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    FileSystem::Resolved target;
    if (DWORD refused = checkTarget(lpNewFileName, bFailIfExists, target))
    {
        setLastError(refused);
        return FALSE;
    }
    if (target.key == source.key)
    {
        setLastError(ERROR_SHARING_VIOLATION); // the source is open while the target is replaced
        return FALSE;
    }
    FileNode copy = *node; // contents, attributes and version resource travel with the file
    copy.attributes |= FILE_ATTRIBUTE_ARCHIVE;
    fs().insert(target, std::move(copy));
    return TRUE;
}
