// The text of the directory and file-copy lists: entries between '|', trimmed of white space, and
// the parts of a target path. Pure functions over the ANSI code page: a trail byte is never taken
// for a separator.
#pragma once

#include <algorithm>
#include <string_view>

namespace velmora
{

// text.substr(offset, count) that cannot throw: every offset here lies within its text, and the
// checked form alone pulls the C++ library's exception classes and strings into the DLL.
constexpr std::string_view Slice(std::string_view text, size_t offset, size_t count = std::string_view::npos)
{
    offset = std::min(offset, text.size());
    return std::string_view(text.data() + offset, std::min(count, text.size() - offset));
}

// The list white space: space, tab, line feed, vertical tab, form feed, carriage return; no other byte.
constexpr bool IsListWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The entry without leading and trailing list white space.
std::string_view TrimListEntry(std::string_view entry);

// The entries of a '|' list from left to right, untrimmed. An empty text after the last '|' (or an
// empty or null list) is no entry; empty entries before it are.
class ListEntries
{
  public:
    explicit ListEntries(const char* list) : rest_(list), done_(list == nullptr) {}
    bool next(std::string_view& entry);

  private:
    const char* rest_;
    bool done_;
};

// The offset of the first `c` in text that is a character of its own, or npos.
size_t FindCharacter(std::string_view text, char c);

// A path as the copy list sees it: a drive prefix ('D:'), the directory part up to and including the
// last '\' or '/', and the last element (base name and extension).
struct PathParts
{
    std::string_view drive;
    std::string_view directory;
    std::string_view name;
};
PathParts SplitPath(std::string_view path);

// True when the last element is empty or an extension alone ('.cfg'): the path then names a directory.
bool NamesDirectory(const PathParts& parts);

} // namespace velmora
