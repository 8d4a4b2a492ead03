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
    const char* action; // the session action's name; nullptr for a direct call: the line has no prefix
};

// The direct-call exports: their lines go to the debug output as they are.
inline constexpr InstallLog kDebugTrace = {0, nullptr};

// The longest line in bytes, with its terminator and the debug output's line end; a longer one is cut,
// never inside a double-byte character or an escape.
constexpr size_t kLogLineSize = 512;

// Writes one line, "Velmora: <action>: <text>" for a session action, each control character of it
// (below 0x20, and 0x7F) as "\xNN" with two upper-case hex digits. Never fails the caller: it
// allocates nothing of its own, ignores its own failure and keeps the thread's last error. Never pass
// a password.
void LogLine(const InstallLog& log, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "<step> failed, error code = <error>".
void LogFailure(const InstallLog& log, const char* step, unsigned long error);
// "<step> failed, HRESULT = 0x<hr>".
void LogHresult(const InstallLog& log, const char* step, long hr);

} // namespace velmora
