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
    int prefix = log.action ? std::snprintf(text, sizeof text, "Velmora: %s: ", log.action)
                            : std::snprintf(text, sizeof text, "Velmora: ");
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

namespace
{
// The system's texts are a few hundred bytes at most; one that does not fit is left out.
constexpr size_t kMeaningSize = 256;

// The system's text for a code in the user's language, without its line end; empty where the
// system has none.
void SystemMessage(DWORD code, char (&text)[kMeaningSize])
{
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  0, text, static_cast<DWORD>(sizeof text), nullptr);
    if (length == 0 || length >= sizeof text) length = 0;
    text[length] = '\0';
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        text[--length] = '\0';
}

// "<head> <code> (<meaning>): <value>": the verdict, the code and its meaning before the value.
void LogCode(const InstallLog& log, const char* head, const char* code, DWORD meaningOf, const char* value)
{
    DWORD error = GetLastError();
    char meaning[kMeaningSize];
    SystemMessage(meaningOf, meaning);
    bool explained = meaning[0] != '\0';
    LogLine(log, "%s%s%s%s%s%s%s", head, code, explained ? " (" : "", meaning, explained ? ")" : "",
            value ? ": " : "", value ? value : "");
    SetLastError(error);
}

// "<step> failed, " or "<verdict>, " before the code; a step too long for it is cut.
void LogNamedCode(const InstallLog& log, const char* step, const char* verdict, const char* codeFormat,
                  unsigned long code, const char* value)
{
    char head[kLogLineSize];
    std::snprintf(head, sizeof head, "%s%s, ", step ? step : "", verdict);
    char number[32];
    std::snprintf(number, sizeof number, codeFormat, code);
    LogCode(log, head, number, static_cast<DWORD>(code), value);
}
} // namespace

void LogFailure(const InstallLog& log, const char* step, unsigned long error, const char* value)
{
    LogNamedCode(log, step, " failed", "error code = %lu", error, value);
}

void LogHresult(const InstallLog& log, const char* step, long hr, const char* value)
{
    LogNamedCode(log, step, " failed", "HRESULT = 0x%08lX", static_cast<unsigned long>(hr), value);
}

void LogCodedLine(const InstallLog& log, const char* verdict, unsigned long error, const char* value)
{
    LogNamedCode(log, verdict, "", "error code = %lu", error, value);
}

void LogRejected(const InstallLog& log, const char* what, const char* reason, const char* value)
{
    if (value)
        LogLine(log, "%s rejected (%s): %s", what, reason, value);
    else
        LogLine(log, "%s rejected (%s)", what, reason);
}

} // namespace velmora
