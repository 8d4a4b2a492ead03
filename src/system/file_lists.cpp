#include "system/file_lists.h"

#include "framework/export_boundary.h"
#include "framework/path_helpers.h"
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

// What stopped an entry: the Windows call that failed, whose error is then the thread's last error,
// or the reason it was refused before any call could fail for it.
struct EntryFailure
{
    const char* call;
    const char* reason;
    bool logged = false; // its line, which names more than the entry, is written already
};
constexpr EntryFailure kDone = {nullptr, nullptr};
constexpr EntryFailure kLogged = {nullptr, nullptr, true};

bool Failed(EntryFailure failure)
{
    return failure.call || failure.reason || failure.logged;
}

EntryFailure Refused(const char* reason)
{
    return {nullptr, reason};
}

EntryFailure DirectoryFailure(DirectoryOutcome outcome, const char* noParentReason)
{
    switch (outcome)
    {
    case DirectoryOutcome::Exists:
        return kDone;
    case DirectoryOutcome::CallFailed:
        return {"CreateDirectory", nullptr};
    case DirectoryOutcome::NoParent:
        return Refused(noParentReason);
    case DirectoryOutcome::Unusable:
        break;
    }
    return Refused("no usable directory");
}

// The verdict and the code come first, so that a line cut at its end still says what failed and why.
// An error code is only ever the one of the call that returned it.
void LogFailedEntry(const InstallLog& log, const char* list, int number, std::string_view entry,
                    EntryFailure failure)
{
    std::string_view shown = TrimListEntry(entry);
    if (failure.call)
    {
        // The entry passed the length checks before the call: it fits.
        char value[kCopyEntryBuffer];
        FormatBounded(value, sizeof value, "%.*s", static_cast<int>(shown.size()), shown.data());
        LogFailure(log, failure.call, GetLastError(), value);
    }
    else if (shown.empty())
        LogLine(log, "%s entry %d rejected (%s)", list, number, failure.reason);
    else
        LogLine(log, "%s entry %d rejected (%s): %.*s", list, number, failure.reason,
                static_cast<int>(shown.size()), shown.data());
}

EntryFailure CreateListDirectory(std::string_view entry)
{
    char path[MAX_PATH];
    if (!CopyTrimmed(path, entry)) return Refused("too long");
    if (!*path) return Refused("blank");
    return DirectoryFailure(CreateDirectoryTree(path), "relative, and its first directory does not exist");
}

// The default directory with its separator, in `directory`; nullptr when it is too long for the
// buffer with its separator, so that the entries that would use it fail instead of copying elsewhere.
const char* PrepareDefaultDirectory(const char* given, char (&directory)[kDefaultDirectoryBuffer])
{
    if (!CopyText(directory, given ? given : "")) return nullptr;
    AppendSeparator(directory, static_cast<int>(sizeof directory));
    return !*directory || HasTrailingSeparator(directory) ? directory : nullptr;
}

// Carries out one trimmed entry (see CopyListEntry).
EntryFailure CarryOutCopyEntry(const char* entry, const char* defaultDirectory, const InstallLog& log)
{
    std::string_view text(entry ? entry : "");
    if (text.empty()) return kDone;

    size_t arrow = FindCharacter(text, '>');
    if (arrow == std::string_view::npos && !defaultDirectory) return Refused("no usable target directory");
    std::string_view sourceText = Slice(text, 0, arrow);
    std::string_view targetText = arrow == std::string_view::npos ? defaultDirectory : Slice(text, arrow + 1);
    char source[MAX_PATH];
    char target[MAX_PATH];
    if (!CopyTrimmed(source, sourceText)) return Refused("source too long");
    if (!CopyTrimmed(target, targetText)) return Refused("target too long");

    PathParts parts = SplitPath(target);
    char directory[MAX_PATH];
    if (!FormatBounded(directory, sizeof directory, "%.*s%.*s", static_cast<int>(parts.drive.size()),
                       parts.drive.data(), static_cast<int>(parts.directory.size()), parts.directory.data()))
        return Refused("target too long");
    char effectiveTarget[MAX_PATH];
    if (NamesDirectory(parts))
    {
        // The file keeps its own name in the target directory.
        std::string_view sourceName = SplitPath(source).name;
        if (!FormatBounded(effectiveTarget, sizeof effectiveTarget, "%s%.*s", directory,
                           static_cast<int>(sourceName.size()), sourceName.data()))
            return Refused("target directory and file name too long"); // fail rather than copy to a cut name
    }
    else
        CopyText(effectiveTarget, target);

    // A bare file name has no directory text and fails here; 'D:name' has 'D:', which counts as there.
    if (!*directory) return Refused("no usable target directory");
    EntryFailure failure = DirectoryFailure(CreateDirectoryTree(directory),
                                            "relative target, and its first directory does not exist");
    if (Failed(failure)) return failure;
    // A link or junction in the target's place would take the copy elsewhere.
    if (RefusedAsLink(log, effectiveTarget)) return kLogged;
    return CopyFileA(source, effectiveTarget, FALSE) ? kDone : EntryFailure{"CopyFile", nullptr};
}

EntryFailure CopyEntry(std::string_view entry, const char* defaultDirectory, const InstallLog& log)
{
    char trimmed[kCopyEntryBuffer];
    if (!CopyTrimmed(trimmed, entry)) return Refused("too long");
    return CarryOutCopyEntry(trimmed, defaultDirectory, log);
}

// Carries out each entry of a list, numbered from 1 for its line; a failed entry never stops the list.
template <class CarryOut>
BOOL ProcessEntries(const char* list, const InstallLog& log, const char* kind, CarryOut carryOut)
{
    BOOL result = TRUE;
    ListEntries entries(list);
    int number = 0;
    for (std::string_view entry; entries.next(entry);)
    {
        ++number;
        EntryFailure failure = carryOut(entry);
        if (!Failed(failure)) continue;
        if (!failure.logged) LogFailedEntry(log, kind, number, entry, failure);
        result = FALSE;
    }
    return result;
}
} // namespace

namespace velmora
{
BOOL CopyListEntry(const char* entry, const char* defaultDirectory)
{
    return Failed(CarryOutCopyEntry(entry, defaultDirectory, DebugTrace("ProcessFileCopyList"))) ? FALSE : TRUE;
}

BOOL CreateDirectoryList(const char* list, const InstallLog& log)
{
    return ProcessEntries(list, log, "directory", CreateListDirectory);
}

BOOL CopyFileList(const char* list, const char* defaultDirectory, const InstallLog& log)
{
    if (!list || !*list) return TRUE;
    char buffer[kDefaultDirectoryBuffer];
    const char* directory = PrepareDefaultDirectory(defaultDirectory, buffer);

    return ProcessEntries(list, log, "copy",
                          [directory, &log](std::string_view entry)
                          { return CopyEntry(entry, directory, log); });
}
} // namespace velmora

VELMORA_EXPORT BOOL WINAPI ProcessDirectoryCreateList(const char* list)
{
    return GuardExport(FALSE, CreateDirectoryList, list, DebugTrace("ProcessDirectoryCreateList"));
}

VELMORA_EXPORT int WINAPI ProcessDirectoryCreateListExt(const char* list)
{
    return InvertedResult(
        GuardExport(FALSE, CreateDirectoryList, list, DebugTrace("ProcessDirectoryCreateListExt")));
}

VELMORA_EXPORT BOOL WINAPI ProcessFileCopyList(const char* list, const char* defaultDirectory)
{
    return GuardExport(FALSE, CopyFileList, list, defaultDirectory, DebugTrace("ProcessFileCopyList"));
}

VELMORA_EXPORT int WINAPI ProcessFileCopyListExt(const char* list, const char* defaultDirectory)
{
    return InvertedResult(
        GuardExport(FALSE, CopyFileList, list, defaultDirectory, DebugTrace("ProcessFileCopyListExt")));
}
