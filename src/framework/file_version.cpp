// The product name from a file's version resource.
#include "framework/path_helpers.h"
#include "framework/text.h"
#include "framework/results.h"
#include "framework/unique_any.h"

using namespace velmora;

namespace
{
constexpr char kTranslationBlock[] = "\\VarFileInfo\\Translation";
constexpr char kStringValueFormat[] = "\\StringFileInfo\\%04x%04x\\%s";
constexpr char kProductName[] = "ProductName";

BOOL CopyProductName(const char* path, char* buffer, int size)
{
    DWORD ignored = 0;
    DWORD infoSize = GetFileVersionInfoSizeA(path, &ignored);
    if (infoSize == 0) return FALSE;
    GlobalMem block(GlobalAlloc(GPTR, infoSize));
    if (!block) return FALSE;
    if (!GetFileVersionInfoA(path, 0, infoSize, block.get())) return FALSE;

    // Only the first translation is read: language, then code page.
    WORD* translation = nullptr;
    UINT translationLength = 0;
    if (!VerQueryValueA(block.get(), kTranslationBlock, reinterpret_cast<void**>(&translation), &translationLength) ||
        !translation || translationLength < 2 * sizeof(WORD))
        return FALSE;

    char valuePath[64];
    if (!Format(valuePath, kStringValueFormat, translation[0], translation[1], kProductName)) return FALSE;
    char* value = nullptr;
    UINT valueLength = 0;
    if (!VerQueryValueA(block.get(), valuePath, reinterpret_cast<void**>(&value), &valueLength) || !value)
        return FALSE;
    if (static_cast<long long>(size) < static_cast<long long>(valueLength)) return FALSE; // buffer untouched
    if (valueLength == 0)
    {
        // An empty value still gives the caller a terminated text.
        if (size > 0) buffer[0] = '\0';
        return TRUE;
    }
    BoundedCopy(buffer, value, valueLength);
    return TRUE;
}
} // namespace

VELMORA_EXPORT BOOL WINAPI GetFileVersionProductName(const char* path, char* buffer, int size)
{
    if (!path || !buffer) return FALSE;
    return GuardExport(FALSE, [&] { return CopyProductName(path, buffer, size); });
}
