// The list texts and both list operations on the simulated file system, and the resolution of one
// copy entry's target (the target directory, or the file's own name in it).
#include "fuzz_common.h"

#include "framework/text.h"
#include "system/file_lists.h"
#include "system/list_text.h"

#include <cstring>
#include <memory>
#include <winsim/files.h>

namespace
{
void check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// The entries put back together give the list again (but for a skipped empty last entry), and a
// trimmed entry is a piece of its entry that trimming leaves alone.
void checkSplitting(const std::string& list)
{
    std::string joined;
    size_t count = 0;
    velmora::ListEntries entries(list.c_str());
    for (std::string_view entry; entries.next(entry); ++count)
    {
        joined += (count ? "|" : "") + std::string(entry);
        std::string_view trimmed = velmora::TrimListEntry(entry);
        check(trimmed.data() >= entry.data() &&
                  trimmed.data() + trimmed.size() <= entry.data() + entry.size(),
              "trimmed entry lies inside its entry");
        // The last byte may be a trail byte of the value of a space: it belongs to its character.
        check(trimmed.empty() || !velmora::IsListWhiteSpace(trimmed.front()), "no white space at the start");
        check(velmora::TrimListEntry(trimmed) == trimmed, "trimming twice changes nothing");
        velmora::PathParts parts = velmora::SplitPath(trimmed);
        check(parts.drive.size() + parts.directory.size() + parts.name.size() == trimmed.size(),
              "the parts make up the path");
    }
    check(joined == list || joined + "|" == list, "entries rebuild the list");
}

std::unique_ptr<char[]> exact(const std::string& text)
{
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

// An entry that reports success copied its source to a file that now holds the source's content.
void checkEntry(const std::string& entry, const char* defaultDirectory)
{
    auto text = exact(entry);
    size_t before = winsim::callCount("CopyFileA");
    BOOL copied = velmora::CopyListEntry(text.get(), defaultDirectory);
    auto copies = winsim::calls("CopyFileA");
    check(copies.size() <= before + 1, "one copy at most per entry");
    if (copies.size() == before + 1)
    {
        const auto& call = copies.back();
        check(call.args[0].size() < MAX_PATH && call.args[1].size() < MAX_PATH, "paths fit MAX_PATH");
        if (copied)
        {
            auto source = winsim::fs().content(call.args[0]);
            check(source && winsim::fs().content(call.args[1]) == source, "the target holds the source");
        }
    }
    else
        check(!copied || entry.empty(), "success without a copy only for the empty entry");
}

// After a successful directory list every directory of it exists.
void checkDirectories(const char* list)
{
    if (!ProcessDirectoryCreateList(list)) return;
    velmora::ListEntries entries(list);
    for (std::string_view each; entries.next(each);)
    {
        std::string path(velmora::TrimListEntry(each));
        // Two characters or fewer ('C:', a lone separator) count as there without a look; a run of
        // trailing separators counts as one.
        std::string shortened = path;
        while (velmora::RemoveOneTrailingSeparator(shortened.data()) && std::strlen(shortened.c_str()) > 2)
        {
        }
        if (std::strlen(shortened.c_str()) <= 2) continue;
        check(winsim::fs().isDirectory(path), "every directory of a successful list exists");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    fuzz::freshMachine(in.byte());
    winsim::fs()
        .addDrive('D')
        .addFile("C:\\s\\a.txt", "A")
        .addFile("C:\\t\\ro.txt", "R", FILE_ATTRIBUTE_READONLY);
    winsim::fs().addDirectory("C:\\t\\dir");
    uint8_t selector = data && size ? data[0] : 0;
    winsim::fs()
        .addDirectory("C:\\Tavik\\Data")
        .addFile("C:\\Tavik\\app.cfg", "config")
        .addFile("C:\\\x83\x5C\\a.txt", "dbcs"); // a directory named by a double-byte character
    std::string list = in.text();
    std::string directory = in.text();
    std::string entry = in.text();

    checkSplitting(list);
    ProcessDirectoryCreateList(list.c_str());
    ProcessFileCopyList(list.c_str(), directory.c_str());
    // One call only: a second run of the same list can give another result (a doubled separator makes
    // a directory list fail once after creating the outer levels; a read-only copy blocks its second copy).
    int inverted = ProcessFileCopyListExt(list.c_str(), directory.c_str());
    check(inverted == 0 || inverted == 1, "inverted result is 0 or 1");
    velmora::CopyListEntry(list.c_str(), directory.c_str());

    // Exactly sized copies from here on, so that a read past a text is an ASan report.
    checkEntry(entry, selector & 2 ? nullptr : directory.c_str());
    checkEntry(std::string(velmora::TrimListEntry(entry)), "C:\\Tavik\\");
    auto exactList = exact(list);
    auto exactDirectory = exact(directory);
    ProcessFileCopyList(exactList.get(), selector & 4 ? nullptr : exactDirectory.get());
    checkDirectories(exactList.get());
    fuzz::requireNoLeaks();
    return 0;
}
