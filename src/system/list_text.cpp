#include "system/list_text.h"

#include "framework/text.h"

namespace velmora
{
namespace
{
// Bytes taken by the character at text[i]: a lead byte with its trail byte, else one.
size_t CharacterLength(std::string_view text, size_t i)
{
    return IsLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1;
}

// The offset of the last `c` that is a character of its own, or npos.
template <class Match> size_t FindLast(std::string_view text, Match match)
{
    size_t found = std::string_view::npos;
    for (size_t i = 0; i < text.size(); i += CharacterLength(text, i))
        if (CharacterLength(text, i) == 1 && match(text[i])) found = i;
    return found;
}
} // namespace

std::string_view TrimListEntry(std::string_view entry)
{
    // White space bytes are below 0x80, so they are never lead bytes; a trail byte can be one only in
    // theory, which is why the end is found by walking whole characters.
    size_t begin = 0;
    while (begin < entry.size() && IsListWhiteSpace(entry[begin]))
        ++begin;
    size_t end = begin;
    for (size_t i = begin; i < entry.size();)
    {
        size_t length = CharacterLength(entry, i);
        if (length == 2 || !IsListWhiteSpace(entry[i])) end = i + length;
        i += length;
    }
    return Slice(entry, begin, end - begin);
}

size_t FindCharacter(std::string_view text, char c)
{
    for (size_t i = 0; i < text.size(); i += CharacterLength(text, i))
        if (CharacterLength(text, i) == 1 && text[i] == c) return i;
    return std::string_view::npos;
}

bool ListEntries::next(std::string_view& entry)
{
    if (done_) return false;
    std::string_view rest(rest_);
    size_t separator = FindCharacter(rest, '|');
    if (separator == std::string_view::npos)
    {
        done_ = true;
        entry = rest;
        return !rest.empty(); // an empty last entry is skipped
    }
    entry = Slice(rest, 0, separator);
    rest_ += separator + 1;
    return true;
}

PathParts SplitPath(std::string_view path)
{
    PathParts parts;
    if (path.size() >= 2 && path[1] == ':' && !IsLeadByte(path[0]))
    {
        parts.drive = Slice(path, 0, 2);
        path.remove_prefix(2);
    }
    size_t separator = FindLast(path, [](char c) { return IsSeparator(c); });
    size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
    parts.directory = Slice(path, 0, nameStart);
    parts.name = Slice(path, nameStart);
    return parts;
}

bool NamesDirectory(const PathParts& parts)
{
    return parts.name.empty() || FindLast(parts.name, [](char c) { return c == '.'; }) == 0;
}

} // namespace velmora
