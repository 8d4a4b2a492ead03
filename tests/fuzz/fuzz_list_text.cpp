// The text of the directory and file-copy lists: splitting at '|', trimming, the search for a character
// of its own and the parts of a target path, in code pages 1252 and 932.
#include "fuzz_common.h"

#include "framework/text.h"
#include "system/list_text.h"

#include <cstring>
#include <memory>

namespace
{
using fuzz::require;

// True when `part` lies inside `whole` (the same bytes, not a copy).
bool Inside(std::string_view part, std::string_view whole)
{
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

// True when byte i of text starts a character: the walk from the start reaches it.
bool StartsCharacter(std::string_view text, size_t i)
{
    size_t at = 0;
    while (at < i)
        at += velmora::IsLeadByte(text[at]) && at + 1 < text.size() ? 2 : 1;
    return at == i;
}

size_t CountOwnDots(std::string_view name)
{
    size_t dots = 0;
    for (size_t i = 0; i < name.size(); ++i)
        if (name[i] == '.' && StartsCharacter(name, i)) ++dots;
    return dots;
}

void CheckTrim(std::string_view entry)
{
    std::string_view trimmed = velmora::TrimListEntry(entry);
    require(Inside(trimmed, entry), "the trimmed entry lies inside the entry");
    if (trimmed.empty()) return;
    require(!velmora::IsListWhiteSpace(trimmed.front()), "no leading white space");
    size_t offset = static_cast<size_t>(trimmed.data() - entry.data());
    for (size_t i = 0; i < offset; ++i)
        require(velmora::IsListWhiteSpace(entry[i]), "only white space cut in front");
    require(velmora::TrimListEntry(trimmed) == trimmed, "trimming twice changes nothing");
    // What is cut at the end is white space only; a trail byte that looks like white space stays.
    for (size_t i = offset + trimmed.size(); i < entry.size(); ++i)
        require(velmora::IsListWhiteSpace(entry[i]), "only white space cut at the end");
}

void CheckFind(std::string_view text, char c)
{
    size_t found = velmora::FindCharacter(text, c);
    if (found == std::string_view::npos) return;
    require(found < text.size() && text[found] == c, "the found offset holds the character");
    require(StartsCharacter(text, found), "the found byte is a character of its own");
    require(velmora::FindCharacter(text.substr(0, found), c) == std::string_view::npos,
            "the first one is found");
}

void CheckEntries(const char* list)
{
    std::string rebuilt;
    velmora::ListEntries entries(list);
    size_t count = 0;
    for (std::string_view entry; entries.next(entry);)
    {
        require(++count <= std::string_view(list).size() + 1, "no more entries than bytes");
        require(velmora::FindCharacter(entry, '|') == std::string_view::npos, "no separator inside an entry");
        rebuilt.append(entry).push_back('|');
        CheckTrim(entry);
    }
    std::string original(list);
    require(rebuilt == original || rebuilt == original + "|", "the entries joined give the list");
}

void CheckPath(std::string_view path)
{
    velmora::PathParts parts = velmora::SplitPath(path);
    std::string joined = std::string(parts.drive) + std::string(parts.directory) + std::string(parts.name);
    require(joined == path, "drive, directory and name make up the path");
    require(parts.drive.empty() || (parts.drive.size() == 2 && parts.drive[1] == ':'), "a drive is 'D:'");
    std::string_view rest = path.substr(parts.drive.size());
    if (!parts.directory.empty())
    {
        size_t last = parts.directory.size() - 1;
        require(velmora::IsSeparator(parts.directory[last]) && StartsCharacter(rest, last),
                "the directory ends with a separator of its own");
    }
    for (size_t i = parts.directory.size(); i < rest.size(); ++i)
        require(!velmora::IsSeparator(rest[i]) || !StartsCharacter(rest, i), "no separator in the name");
    bool directory = velmora::NamesDirectory(parts);
    require(directory == (parts.name.empty() || (parts.name[0] == '.' && CountOwnDots(parts.name) == 1)),
            "a directory is named by an empty name or an extension alone");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    fuzz::textMachine(in.byte());
    char c = static_cast<char>(in.byte());
    std::string list = in.text();
    // Views over an exactly sized copy, so that a read past the end is an ASan report.
    std::unique_ptr<char[]> exact(new char[list.size() + 1]);
    std::memcpy(exact.get(), list.c_str(), list.size() + 1);
    std::string_view text(exact.get(), list.size());

    CheckEntries(exact.get());
    CheckTrim(text);
    CheckFind(text, c);
    CheckFind(text, '|');
    CheckPath(text);
    CheckPath(velmora::TrimListEntry(text));
    return 0;
}
