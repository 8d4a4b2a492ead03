#include "services/service_text.h"

#include "framework/text.h"

#include <velmora.h>

#include <cstring>

namespace velmora
{

bool MakeDependencyList(const char* text, HeapMem& list)
{
    list.reset();
    if (!text || !*text) return true;
    size_t length = std::strlen(text);
    // For "a;b" the block is a, NUL, b, NUL, NUL: length 3 plus 2 bytes.
    list.reset(HeapAlloc(GetProcessHeap(), 0, length + 2));
    if (!list) return false;
    char* block = static_cast<char*>(list.get());
    std::memcpy(block, text, length + 1);
    // The search resumes one past the cut, because the separator itself is now a NUL.
    for (char* separator = FindCharacter(block, ';'); separator;
         separator = FindCharacter(separator + 1, ';'))
        *separator = '\0';
    block[length + 1] = '\0';
    return true;
}

bool SplitServiceAndProperty(char* text, const char*& serviceName, const char*& propertyName)
{
    char* separator = FindCharacter(text, ';');
    if (!separator || !separator[1]) return false;
    *separator = '\0';
    serviceName = text;
    propertyName = separator + 1;
    return true;
}

// Finds the range from start up to end first, then copies it; size must be at least 1, or size - 1
// wraps.
void ExtractProgramPath(const char* commandLine, char* out, size_t size)
{
    const char* line = commandLine ? commandLine : "";
    size_t start = 0;
    size_t end = 0;
    bool inQuotes = false;
    bool dotSeen = false;
    for (; line[end]; ++end)
    {
        char c = line[end];
        if (inQuotes)
        {
            if (c == '"') break;
        }
        else if (c == '"')
        {
            // A quote drops whatever came before it, and from here blanks no longer end the path.
            start = end + 1;
            inQuotes = true;
        }
        else if (c == '.')
            dotSeen = true;
        else if (dotSeen && c == ' ')
            break;
    }
    // Cut to the room, character by character.
    size_t room = size - 1;
    size_t length = 0;
    while (start + length < end)
    {
        size_t step = IsLeadByte(line[start + length]) && start + length + 1 < end ? 2 : 1;
        if (length + step > room) break;
        length += step;
    }
    std::memcpy(out, line + start, length);
    out[length] = '\0';
}

size_t ExistingProgramLength(const char* commandLine)
{
    if (!commandLine || *commandLine == '"') return 0;
    size_t found = 0;
    bool blankSeen = false;
    char prefix[MAX_PATH];
    // Each cut is tried, shortest first, so the last one that names a file is the longest.
    for (size_t i = 0; i < sizeof prefix;)
    {
        char c = commandLine[i];
        if (c == '"') break;
        bool cut = (c == ' ' || c == '\0') && i > 0 && commandLine[i - 1] != ' ';
        if (cut && blankSeen)
        {
            std::memcpy(prefix, commandLine, i);
            prefix[i] = '\0';
            if (FileExists(prefix)) found = i;
        }
        if (c == '\0') break;
        if (c == ' ') blankSeen = true;
        i += IsLeadByte(c) && commandLine[i + 1] ? 2 : 1;
    }
    return found;
}

bool QuoteProgram(const char* commandLine, size_t programLength, char* out, size_t size)
{
    size_t length = std::strlen(commandLine);
    if (programLength > length || length + 3 > size)
    {
        if (size) out[0] = '\0';
        return false;
    }
    out[0] = '"';
    std::memcpy(out + 1, commandLine, programLength);
    out[programLength + 1] = '"';
    std::memcpy(out + programLength + 2, commandLine + programLength, length - programLength + 1);
    return true;
}

void CopyTruncated(char* out, size_t size, const char* src)
{
    BoundedCopy(out, src ? src : "", size - 1);
    out[size - 1] = '\0';
}

} // namespace velmora
