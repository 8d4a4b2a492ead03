// The list texts and both list operations on the simulated file system.
#include "fuzz_common.h"

#include "system/file_lists.h"
#include "system/list_text.h"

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
    std::string list = in.text();
    std::string directory = in.text();

    checkSplitting(list);
    ProcessDirectoryCreateList(list.c_str());
    ProcessFileCopyList(list.c_str(), directory.c_str());
    check(ProcessFileCopyListExt(list.c_str(), directory.c_str()) == 0 ||
              ProcessFileCopyListExt(list.c_str(), directory.c_str()) == 1,
          "inverted result is 0 or 1");
    velmora::CopyListEntry(list.c_str(), directory.c_str());
    fuzz::requireNoLeaks();
    return 0;
}
