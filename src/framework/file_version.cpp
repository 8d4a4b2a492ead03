// The product name from a file's version resource.
#include "framework/path_helpers.h"
#include "framework/results.h"
#include "framework/text.h"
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
    if (!VerQueryValueA(block.get(), kTranslationBlock, reinterpret_cast<void**>(&translation),
                        &translationLength) ||
        !translation || translationLength < 2 * sizeof(WORD))
        return FALSE;

    char valuePath[64];
    if (!Format(valuePath, kStringValueFormat, translation[0], translation[1], kProductName)) return FALSE;
    char* value = nullptr;
    UINT valueLength = 0;
    if (!VerQueryValueA(block.get(), valuePath, reinterpret_cast<void**>(&value), &valueLength) || !value)
        return FALSE;
    // Some resource compilers count the value without its terminator: nothing past the reported
    // length is read, and only when the copy of that length leaves no NUL of its own (none inside the
    // value, no lead byte dropped at its end) does the terminator need one byte more of the buffer.
    bool terminated = BoundedCopyLength(value, valueLength) < valueLength;
    long long needed = static_cast<long long>(valueLength) + (terminated ? 0 : 1);
    if (static_cast<long long>(size) < needed) return FALSE; // buffer untouched
    BoundedCopy(buffer, value, valueLength);
    if (!terminated) buffer[valueLength] = '\0';
    return TRUE;
}
} // namespace

VELMORA_EXPORT BOOL WINAPI GetFileVersionProductName(const char* path, char* buffer, int size)
{
    if (!path || !buffer) return FALSE;
    return GuardExport(FALSE, [&] { return CopyProductName(path, buffer, size); });
}
