// The private-profile (INI) functions over the simulated file system. The text lives in the file's
// content, so tests see exactly what a call leaves in the file. Lines are kept as they stand; a
// write changes only the line (or section) it concerns and ends every line with "\r\n".
#include "winsim/codepage.h"
#include "winsim/files.h"
#include "winsim/system.h"

#include <cstring>
#include <optional>

using namespace winsim;

namespace
{
std::string trim(std::string_view s)
{
    size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    size_t last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

bool sameName(const std::string& a, const char* b)
{
    return upperAnsi(a) == upperAnsi(trim(b));
}

std::vector<std::string> splitLines(const std::string& content)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size())
    {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

// "[name]" gives the trimmed name; nullopt for any other line.
std::optional<std::string> sectionName(const std::string& line)
{
    std::string t = trim(line);
    if (t.empty() || t[0] != '[') return std::nullopt;
    size_t close = t.find(']');
    return trim(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

struct Entry
{
    std::string key;
    std::string value;
};

// "key=value" with both sides trimmed; comments and lines without '=' are no entries.
std::optional<Entry> entryOf(const std::string& line)
{
    std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return std::nullopt;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return Entry{trim(std::string_view(t).substr(0, eq)), trim(std::string_view(t).substr(eq + 1))};
}

struct Span
{
    size_t header; // index of the "[name]" line
    size_t end;    // one past the section's last line
};

std::optional<Span> findSection(const std::vector<std::string>& lines, const char* section)
{
    for (size_t i = 0; i < lines.size(); ++i)
    {
        auto name = sectionName(lines[i]);
        if (!name || !sameName(*name, section)) continue;
        size_t end = i + 1;
        while (end < lines.size() && !sectionName(lines[end]))
            ++end;
        return Span{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> findKey(const std::vector<std::string>& lines, const Span& span, const char* key)
{
    for (size_t i = span.header + 1; i < span.end; ++i)
        if (auto entry = entryOf(lines[i]); entry && sameName(entry->key, key)) return i;
    return std::nullopt;
}

// A bare file name means a file in the Windows directory.
std::string profilePath(LPCSTR fileName)
{
    std::string name = fileName && *fileName ? fileName : "win.ini";
    bool bare = name.find_first_of("\\/") == std::string::npos && !(name.size() >= 2 && name[1] == ':');
    return bare ? sys().windowsDirectory + "\\" + name : name;
}

// The file's lines, or nullopt (with the last error set) when it cannot be read.
std::optional<std::vector<std::string>> readProfile(const std::string& path)
{
    DWORD error = 0;
    const FileNode* node = lookupPath(path.c_str(), error, nullptr);
    if (!node || node->isDirectory())
    {
        setLastError(node ? ERROR_ACCESS_DENIED : error);
        return std::nullopt;
    }
    return splitLines(node->content);
}

// Removes one pair of matching quotes around a value, as Windows does on reading.
std::string unquote(const std::string& value)
{
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

// Copies text cut to size - 1 characters; returns the count copied.
DWORD copyOut(const std::string& text, LPSTR buffer, DWORD size)
{
    DWORD n = static_cast<DWORD>(std::min<size_t>(text.size(), size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

// Names, each with its terminator, and one more terminator. Cut to fit: the last name is cut, the
// list still ends with two terminators, and the count is size - 2.
DWORD copyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size)
{
    std::string list;
    for (const std::string& name : names)
        list += name + '\0';
    if (list.size() + 1 <= size)
    {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        return static_cast<DWORD>(list.size());
    }
    if (size < 2)
    {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

// The value of section/key, or nullopt when the file, the section or the key is missing.
std::optional<std::string> lookupValue(LPCSTR section, LPCSTR key, LPCSTR fileName)
{
    auto lines = readProfile(profilePath(fileName));
    if (!lines) return std::nullopt;
    auto span = findSection(*lines, section);
    if (!span) return std::nullopt;
    auto at = findKey(*lines, *span, key);
    if (!at) return std::nullopt;
    return unquote(entryOf((*lines)[*at])->value);
}
} // namespace

extern "C" DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                                 LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName)
{
    logCall("GetPrivateProfileStringA",
            {text(lpAppName), text(lpKeyName), text(lpDefault), std::to_string(nSize), text(lpFileName)});
    if (auto e = injected("GetPrivateProfileStringA"))
    {
        setLastError(*e);
        if (lpReturnedString && nSize) lpReturnedString[0] = '\0';
        return 0;
    }
    if (!lpReturnedString || nSize == 0) return 0;

    if (!lpAppName || !lpKeyName)
    {
        std::vector<std::string> names;
        if (auto lines = readProfile(profilePath(lpFileName)))
        {
            if (!lpAppName)
            {
                for (const std::string& line : *lines)
                    if (auto name = sectionName(line)) names.push_back(*name);
            }
            else if (auto span = findSection(*lines, lpAppName))
            {
                for (size_t i = span->header + 1; i < span->end; ++i)
                    if (auto entry = entryOf((*lines)[i])) names.push_back(entry->key);
            }
        }
        return copyList(names, lpReturnedString, nSize);
    }

    auto value = lookupValue(lpAppName, lpKeyName, lpFileName);
    // The default loses its trailing blanks, as on Windows.
    std::string fallback = lpDefault ? std::string(lpDefault) : std::string();
    while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t'))
        fallback.pop_back();
    return copyOut(value ? *value : fallback, lpReturnedString, nSize);
}

extern "C" UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault,
                                             LPCSTR lpFileName)
{
    logCall("GetPrivateProfileIntA",
            {text(lpAppName), text(lpKeyName), std::to_string(nDefault), text(lpFileName)});
    if (auto e = injected("GetPrivateProfileIntA"))
    {
        setLastError(*e);
        return static_cast<UINT>(nDefault);
    }
    if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
    auto value = lookupValue(lpAppName, lpKeyName, lpFileName);
    if (!value || value->empty()) return static_cast<UINT>(nDefault);
    // A leading sign and decimal digits; anything else ends the number ("abc" reads as 0).
    const char* p = value->c_str();
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    UINT result = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        result = result * 10 + static_cast<UINT>(*p - '0');
    return negative ? 0u - result : result;
}

extern "C" BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                                  LPCSTR lpFileName)
{
    logCall("WritePrivateProfileStringA",
            {text(lpAppName), text(lpKeyName), text(lpString), text(lpFileName)});
    if (auto e = injected("WritePrivateProfileStringA"))
    {
        setLastError(*e);
        return FALSE;
    }
    if (!lpAppName)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    // The file must be writable (or creatable) before anything changes.
    std::string path = profilePath(lpFileName);
    DWORD error = 0;
    FileSystem::Resolved where;
    const FileNode* node = lookupPath(path.c_str(), error, &where);
    if (node && (node->isDirectory() || (node->attributes & FILE_ATTRIBUTE_READONLY)))
    {
        setLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!node && error != ERROR_FILE_NOT_FOUND)
    {
        setLastError(error);
        return FALSE;
    }

    std::vector<std::string> lines = node ? splitLines(node->content) : std::vector<std::string>{};
    auto span = findSection(lines, lpAppName);
    bool changed = false;
    if (!lpKeyName)
    {
        if (span)
        {
            lines.erase(lines.begin() + static_cast<long>(span->header),
                        lines.begin() + static_cast<long>(span->end));
            changed = true;
        }
    }
    else if (!lpString)
    {
        if (span)
            if (auto at = findKey(lines, *span, lpKeyName))
            {
                lines.erase(lines.begin() + static_cast<long>(*at));
                changed = true;
            }
    }
    else if (!span)
    {
        lines.push_back("[" + trim(lpAppName) + "]");
        lines.push_back(trim(lpKeyName) + "=" + lpString);
        changed = true;
    }
    else if (auto at = findKey(lines, *span, lpKeyName))
    {
        // The key keeps its spelling and place; only the value changes.
        lines[*at] = entryOf(lines[*at])->key + "=" + lpString;
        changed = true;
    }
    else
    {
        // A new key goes after the section's last non-blank line.
        size_t last = span->header;
        for (size_t i = span->header + 1; i < span->end; ++i)
            if (!trim(lines[i]).empty()) last = i;
        lines.insert(lines.begin() + static_cast<long>(last + 1), trim(lpKeyName) + "=" + lpString);
        changed = true;
    }

    // Deleting from a file that is not there creates nothing.
    if (!changed) return TRUE;
    if (FileNode* existing = fs().find(where.key))
        existing->content = joinLines(lines);
    else
        fs().insert(where, FileNode{{}, FILE_ATTRIBUTE_ARCHIVE, joinLines(lines), {}});
    return TRUE;
}
