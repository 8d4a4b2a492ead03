#include "system/file_lists.h"

#include "framework/path_helpers.h"
#include "framework/results.h"
#include "framework/text.h"
#include "system/list_text.h"

#include <cstring>
#include <string_view>

using namespace velmora;

namespace
{
constexpr size_t kCopyEntryBuffer = 1024;
constexpr size_t kDefaultDirectoryBuffer = 256;

// Copies text into dst[N]; false when it does not fit. The limits apply to the untrimmed text, so an
// entry that is too long fails as a whole instead of being cut into another path.
template <size_t N> bool CopyTrimmed(char (&dst)[N], std::string_view untrimmed)
{
    if (untrimmed.size() >= N) return false;
    std::string_view trimmed = TrimListEntry(untrimmed);
    std::memcpy(dst, trimmed.data(), trimmed.size());
    dst[trimmed.size()] = '\0';
    return true;
}

// The entry as far as a line can show it.
void LogFailedEntry(const InstallLog& log, const char* step, std::string_view entry)
{
    LogLine(log, "%s %.*s failed, error code = %lu", step, static_cast<int>(entry.size()), entry.data(),
            GetLastError());
}

BOOL CreateListDirectory(std::string_view entry, const InstallLog& log)
{
    char path[MAX_PATH];
    // An empty or blank entry fails in the creation.
    if (CopyTrimmed(path, entry) && CreateDirectoryRecursive(path)) return TRUE;
    LogFailedEntry(log, "CreateDirectory", entry);
    return FALSE;
}

// The default directory with its separator, in `directory`; nullptr when it is too long for the
// buffer with its separator, so that the entries that would use it fail instead of copying elsewhere.
const char* PrepareDefaultDirectory(const char* given, char (&directory)[kDefaultDirectoryBuffer])
{
    if (!CopyText(directory, given ? given : "")) return nullptr;
    AppendTrailingSlash(directory, static_cast<int>(sizeof directory));
    return !*directory || HasTrailingSeparator(directory) ? directory : nullptr;
}

BOOL CopyEntry(std::string_view entry, const char* defaultDirectory, const InstallLog& log)
{
    char trimmed[kCopyEntryBuffer];
    if (CopyTrimmed(trimmed, entry) && CopyListEntry(trimmed, defaultDirectory)) return TRUE;
    LogFailedEntry(log, "CopyFile", entry);
    return FALSE;
}
} // namespace

namespace velmora
{
BOOL CopyListEntry(const char* entry, const char* defaultDirectory)
{
    std::string_view text(entry ? entry : "");
    if (text.empty()) return TRUE;

    size_t arrow = FindCharacter(text, '>');
    if (arrow == std::string_view::npos && !defaultDirectory) return FALSE;
    std::string_view sourceText = Slice(text, 0, arrow);
    std::string_view targetText = arrow == std::string_view::npos ? defaultDirectory : Slice(text, arrow + 1);
    char source[MAX_PATH];
    char target[MAX_PATH];
    if (!CopyTrimmed(source, sourceText) || !CopyTrimmed(target, targetText)) return FALSE;

    PathParts parts = SplitPath(target);
    char directory[MAX_PATH];
    if (!FormatBounded(directory, sizeof directory, "%.*s%.*s", static_cast<int>(parts.drive.size()),
                       parts.drive.data(), static_cast<int>(parts.directory.size()), parts.directory.data()))
        return FALSE;
    char effectiveTarget[MAX_PATH];
    if (NamesDirectory(parts))
    {
        // The file keeps its own name in the target directory.
        std::string_view sourceName = SplitPath(source).name;
        if (!FormatBounded(effectiveTarget, sizeof effectiveTarget, "%s%.*s", directory,
                           static_cast<int>(sourceName.size()), sourceName.data()))
            return FALSE; // the joined path would not fit: fail rather than copy to a cut name
    }
    else
        CopyText(effectiveTarget, target);

    // A bare file name has no directory text and fails here; 'D:name' has 'D:', which counts as there.
    if (!CreateDirectoryRecursive(directory)) return FALSE;
    return CopyFileA(source, effectiveTarget, FALSE) ? TRUE : FALSE;
}

BOOL CreateDirectoryList(const char* list, const InstallLog& log)
{
    BOOL result = TRUE;
    ListEntries entries(list);
    for (std::string_view entry; entries.next(entry);)
        if (!CreateListDirectory(entry, log)) result = FALSE; // a failed entry never stops the list
    return result;
}

BOOL CopyFileList(const char* list, const char* defaultDirectory, const InstallLog& log)
{
    if (!list || !*list) return TRUE;
    char buffer[kDefaultDirectoryBuffer];
    const char* directory = PrepareDefaultDirectory(defaultDirectory, buffer);

    BOOL result = TRUE;
    ListEntries entries(list);
    for (std::string_view entry; entries.next(entry);)
        if (!CopyEntry(entry, directory, log)) result = FALSE; // a failed entry never stops the list
    return result;
}
} // namespace velmora

VELMORA_EXPORT BOOL WINAPI ProcessDirectoryCreateList(const char* list)
{
    return CreateDirectoryList(list, kDebugTrace);
}

VELMORA_EXPORT int WINAPI ProcessDirectoryCreateListExt(const char* list)
{
    return InvertedResult(ProcessDirectoryCreateList(list));
}

VELMORA_EXPORT BOOL WINAPI ProcessFileCopyList(const char* list, const char* defaultDirectory)
{
    return CopyFileList(list, defaultDirectory, kDebugTrace);
}

VELMORA_EXPORT int WINAPI ProcessFileCopyListExt(const char* list, const char* defaultDirectory)
{
    return InvertedResult(ProcessFileCopyList(list, defaultDirectory));
}
