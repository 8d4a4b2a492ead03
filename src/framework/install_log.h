// The failure lines of the exports: into the installer's log for a session action, to the debug
// output otherwise.
#pragma once

#include <windows.h>

#include <msi.h>

namespace velmora
{

// Where a line goes and what it starts with. Passed down to the workers that report failures; the
// library keeps it nowhere.
struct InstallLog
{
    MSIHANDLE session;  // 0: no installer log, the line goes to OutputDebugStringA
    const char* action; // the export's name; nullptr for a line of no export (only "Velmora: ")
};

// A direct-call export's lines: the debug output, with the export's own name.
constexpr InstallLog DebugTrace(const char* exportName)
{
    return {0, exportName};
}

// The longest line in bytes, with its terminator and the debug output's line end; a longer one is cut,
// never inside a double-byte character or an escape.
constexpr size_t kLogLineSize = 512;

// Writes one line, "Velmora: <action>: <text>" for a session action, each control character of it
// (below 0x20, and 0x7F) as "\xNN" with two upper-case hex digits. Never fails the caller: it
// allocates nothing of its own, ignores its own failure and keeps the thread's last error. Never pass
// a password.
void LogLine(const InstallLog& log, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "<step> failed, error code = <error> (<the system's text>): <value>"; without the text where the
// system has none, without ": <value>" for a null value. The value comes last: a long one is cut first.
void LogFailure(const InstallLog& log, const char* step, unsigned long error, const char* value = nullptr);
// "<step> failed, HRESULT = 0x<hr> (<the system's text>): <value>", as LogFailure.
void LogHresult(const InstallLog& log, const char* step, long hr, const char* value = nullptr);
// "<verdict>, error code = <error> (<the system's text>): <value>": a failure that no one call names.
void LogCodedLine(const InstallLog& log, const char* verdict, unsigned long error,
                  const char* value = nullptr);
// "<what> rejected (<reason>): <value>": an argument refused before any Windows call could fail for it.
void LogRejected(const InstallLog& log, const char* what, const char* reason, const char* value = nullptr);

} // namespace velmora
