#include "framework/install_log.h"

#include "framework/text.h"
#include "framework/unique_any.h"

#include <msiquery.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace velmora
{
namespace
{
void CloseRecord(MSIHANDLE record)
{
    MsiCloseHandle(record);
}
using Record = UniqueAny<MSIHANDLE, CloseRecord>;

// Every character at most four bytes: "[\x]".
constexpr size_t kEscapedLineSize = 4 * kLogLineSize;

// The installer formats a record's fields as well as its template: a field's "[ProductName]" would
// become the product's name and its "[1]" nothing. Each bracket and brace becomes its escape "[\x]",
// which the formatting turns back into the character; a trail byte is never taken for one.
void EscapeFormatting(const char* line, char (&out)[kEscapedLineSize])
{
    size_t n = 0;
    for (const char* c = line; *c; ++c)
    {
        if (IsLeadByte(*c) && c[1])
        {
            out[n++] = *c++;
            out[n++] = *c;
        }
        else if (*c == '[' || *c == ']' || *c == '{' || *c == '}')
        {
            out[n++] = '[';
            out[n++] = '\\';
            out[n++] = *c;
            out[n++] = ']';
        }
        else
            out[n++] = *c;
    }
    out[n] = '\0';
}

// The template "[1]": the line is all there is of the message.
bool SendToInstaller(MSIHANDLE session, const char* line)
{
    char escaped[kEscapedLineSize];
    EscapeFormatting(line, escaped);
    Record record(MsiCreateRecord(1));
    return record && MsiRecordSetStringA(record.get(), 0, "[1]") == ERROR_SUCCESS &&
           MsiRecordSetStringA(record.get(), 1, escaped) == ERROR_SUCCESS &&
           MsiProcessMessage(session, INSTALLMESSAGE_INFO, record.get()) != -1;
}

// A cut may leave the first byte of a double-byte character at the end: it goes too.
void DropSplitCharacter(char* text)
{
    char* last = LastCharacter(text);
    if (last && IsLeadByte(*last) && !last[1]) *last = '\0';
}

bool IsControl(char c)
{
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// The longest line in bytes without its terminator and the debug output's line end.
constexpr size_t kLineRoom = kLogLineSize - 2;

// A value with a line end or another control character must not start a line of its own in the log,
// nor rewrite one: each such byte is written as "\xNN". No code page has a control character as a
// trail byte, so one after a lead byte is escaped too, and the lead byte it leaves alone as well: a
// reader would join it with the escape's backslash. A character that does not fit whole ends the line.
void EscapeControls(const char* text, char (&line)[kLogLineSize])
{
    static const char kHex[] = "0123456789ABCDEF";
    size_t n = 0;
    for (const char* c = text; *c;)
    {
        char unit[4] = {*c};
        size_t size = 1;  // bytes written
        size_t taken = 1; // bytes of the text they stand for
        if (IsLeadByte(*c) && c[1] && !IsControl(c[1]))
        {
            unit[1] = c[1];
            size = taken = 2;
        }
        else if (IsControl(*c) || IsLeadByte(*c))
        {
            auto byte = static_cast<unsigned char>(*c);
            unit[0] = '\\';
            unit[1] = 'x';
            unit[2] = kHex[byte >> 4];
            unit[3] = kHex[byte & 0xF];
            size = 4;
        }
        if (n + size > kLineRoom) break;
        std::memcpy(line + n, unit, size);
        n += size;
        c += taken;
    }
    line[n] = '\0';
}
} // namespace

void LogLine(const InstallLog& log, const char* format, ...)
{
    DWORD error = GetLastError();
    char text[kLogLineSize];
    int prefix = log.action ? std::snprintf(text, sizeof text, "Velmora: %s: ", log.action) : 0;
    if (prefix < 0 || static_cast<size_t>(prefix) >= kLineRoom) prefix = 0; // a name we never have
    size_t room = kLineRoom + 1 - static_cast<size_t>(prefix);
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text + prefix, room, format, args);
    va_end(args);
    text[kLineRoom] = '\0';
    if (n < 0 || static_cast<size_t>(n) >= room) DropSplitCharacter(text);
    // The installer log and the debug output get the same line.
    char line[kLogLineSize];
    EscapeControls(text, line);
    // A record that cannot be made or sent still leaves the line in the debug output.
    if (!log.session || !SendToInstaller(log.session, line))
    {
        std::strcat(line, "\n");
        OutputDebugStringA(line);
    }
    SetLastError(error);
}

void LogFailure(const InstallLog& log, const char* step, unsigned long error)
{
    LogLine(log, "%s failed, error code = %lu", step, error);
}

void LogHresult(const InstallLog& log, const char* step, long hr)
{
    LogLine(log, "%s failed, HRESULT = 0x%08lX", step, static_cast<unsigned long>(hr));
}

} // namespace velmora
