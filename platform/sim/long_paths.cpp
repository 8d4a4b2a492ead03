// GetLongPathNameA over the simulated file system and its short aliases.
#include "winsim/codepage.h"
#include "winsim/files.h"
#include "winsim/short_names.h"

#include <cstring>

using namespace winsim;

namespace winsim
{
ShortNames& shortNames()
{
    return model<ShortNames>();
}

ShortNames& ShortNames::add(const std::string& shortPath, const std::string& longName)
{
    // Keys are folded with upperAnsi, as in the lookup in GetLongPathNameA, so case does not
    // matter; adding a short path again replaces its long name.
    aliases[upperAnsi(shortPath)] = longName;
    return *this;
}

void ShortNames::describe(std::ostream& out) const
{
    for (const auto& [shortPath, longName] : aliases)
        out << "  " << shortPath << " -> " << longName << "\n";
}
} // namespace winsim

extern "C" DWORD WINAPI GetLongPathNameA(LPCSTR lpszShortPath, LPSTR lpszLongPath, DWORD cchBuffer)
{
    logCall("GetLongPathNameA", {text(lpszShortPath), std::to_string(cchBuffer)});
    if (auto e = injected("GetLongPathNameA"))
    {
        setLastError(*e);
        return 0;
    }
    if (!lpszShortPath)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Element by element: a short alias becomes its long name, every other element stays as written.
    std::string in = lpszShortPath;
    std::string out;
    size_t start = 0;
    while (start <= in.size())
    {
        size_t end = in.find_first_of("\\/", start);
        if (end == std::string::npos) end = in.size();
        std::string element = in.substr(start, end - start);
        // The key is the prefix already expanded plus this element, so an alias below another
        // alias must be registered under its parent's long name. Separators are kept as written,
        // so "C:/X" does not match a key added as "C:\X".
        auto alias = shortNames().aliases.find(upperAnsi(out + element));
        out += alias != shortNames().aliases.end() ? alias->second : element;
        if (end < in.size()) out += in[end];
        start = end + 1;
    }
    DWORD error = 0;
    // The expanded path must exist, otherwise the lookup's error becomes the last error.
    if (!lookupPath(out.c_str(), error, nullptr))
    {
        setLastError(error);
        return 0;
    }
    // The size returned here counts the terminator, the one on success does not: for a
    // 10-character path, cchBuffer 10 returns 11 and writes nothing, while 11 returns 10.
    if (!lpszLongPath || cchBuffer <= out.size()) return static_cast<DWORD>(out.size() + 1);
    std::memmove(lpszLongPath, out.c_str(), out.size() + 1);
    return static_cast<DWORD>(out.size());
}
