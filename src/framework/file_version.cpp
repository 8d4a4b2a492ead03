// The product name from a file's version resource.
#include "framework/file_version.h"
#include "framework/export_boundary.h"
#include "framework/path_helpers.h"
#include "framework/text.h"
#include "framework/unique_any.h"

using namespace velmora;

namespace
{
constexpr char kTranslationBlock[] = "\\VarFileInfo\\Translation";
constexpr char kStringValueFormat[] = "\\StringFileInfo\\%04x%04x\\%s";
constexpr char kProductName[] = "ProductName";

// A file without a version resource, or no such file, is an answer (no product name), not a failed
// step: only other errors, a version DLL that could not be loaded for one, leave a line.
bool IsNoVersionAnswer(DWORD error)
{
    return error == ERROR_RESOURCE_TYPE_NOT_FOUND || error == ERROR_RESOURCE_DATA_NOT_FOUND ||
           error == ERROR_RESOURCE_NAME_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ||
           error == ERROR_PATH_NOT_FOUND;
}
} // namespace

namespace velmora
{
BOOL CopyFileProductName(const InstallLog& log, const char* path, char* buffer, int size)
{
    DWORD ignored = 0;
    DWORD infoSize = GetFileVersionInfoSizeA(path, &ignored);
    if (infoSize == 0)
    {
        DWORD error = GetLastError();
        if (!IsNoVersionAnswer(error)) LogFailure(log, "GetFileVersionInfoSize", error, path);
        return FALSE;
    }
    GlobalMem block(GlobalAlloc(GPTR, infoSize));
    if (!block)
    {
        LogFailure(log, "GlobalAlloc", GetLastError(), path);
        return FALSE;
    }
    if (!GetFileVersionInfoA(path, 0, infoSize, block.get()))
    {
        LogFailure(log, "GetFileVersionInfo", GetLastError(), path);
        return FALSE;
    }

    // Only the first translation is read: language, then code page.
    WORD* translation = nullptr;
    UINT translationLength = 0;
    if (!VerQueryValueA(block.get(), kTranslationBlock, reinterpret_cast<void**>(&translation),
                        &translationLength))
    {
        LogFailure(log, "VerQueryValue(\\VarFileInfo\\Translation)", GetLastError(), path);
        return FALSE;
    }
    if (!translation || translationLength < 2 * sizeof(WORD)) return FALSE;

    char valuePath[64];
    if (!Format(valuePath, kStringValueFormat, translation[0], translation[1], kProductName)) return FALSE;
    char* value = nullptr;
    UINT valueLength = 0;
    if (!VerQueryValueA(block.get(), valuePath, reinterpret_cast<void**>(&value), &valueLength))
    {
        char step[sizeof valuePath + 16];
        Format(step, "VerQueryValue(%s)", valuePath);
        LogFailure(log, step, GetLastError(), path);
        return FALSE;
    }
    if (!value) return FALSE;
    // Some resource compilers count the value without its terminator: nothing past the reported
    // length is read, and only when the copy of that length leaves no NUL of its own (none inside the
    // value, no lead byte dropped at its end) does the terminator need one byte more of the buffer.
    bool terminated = BoundedCopyLength(value, valueLength) < valueLength;
    long long needed = static_cast<long long>(valueLength) + (terminated ? 0 : 1);
    if (static_cast<long long>(size) < needed) // buffer untouched
    {
        LogRejected(log, "buffer", "too small for the product name", path);
        return FALSE;
    }
    BoundedCopy(buffer, value, valueLength);
    if (!terminated) buffer[valueLength] = '\0';
    return TRUE;
}
} // namespace velmora

namespace
{
// The export's pointers are checked before the file is opened.
BOOL CopyProductNameOfFile(const char* path, char* buffer, int size, const InstallLog& log)
{
    if (!path || !buffer)
    {
        LogRejected(log, path ? "buffer" : "file path", "null pointer", path);
        return FALSE;
    }
    return CopyFileProductName(log, path, buffer, size);
}
} // namespace

VELMORA_EXPORT BOOL WINAPI GetFileVersionProductName(const char* path, char* buffer, int size)
{
    return GuardExport(FALSE, CopyProductNameOfFile, path, buffer, size,
                       DebugTrace("GetFileVersionProductName"));
}
