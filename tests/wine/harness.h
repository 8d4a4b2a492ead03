// A small test harness for the real Velmora.dll under Wine: checks register themselves, every failed
// expectation prints where it is and what it saw, and the run ends with "N passed, M failed".
#pragma once

#include <windows.h>

#include <msi.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

// Messages are formatted by the C++ runtime's printf (mingw-w64's own, in C99 form): the format
// checks follow it.
#define HARNESS_PRINTF_FORMAT(formatIndex, firstArgument)                                                    \
    __attribute__((format(__MINGW_PRINTF_FORMAT, formatIndex, firstArgument)))

namespace harness
{
using CheckFn = void (*)();
struct Registrar
{
    // onRequest: the check runs only when its suite is named on the command line (a run that needs a
    // zone, locale or limit of its own).
    Registrar(const char* suite, const char* name, CheckFn fn, bool onRequest = false);
};

void expect(bool ok, const char* what, const char* file, int line);
// A check that says what it saw: the printf-formatted message is printed, after file:line, only when
// the check fails, so that the condition is written once.
void ok(bool held, const char* file, int line, const char* format, ...) HARNESS_PRINTF_FORMAT(4, 5);
void expectEqual(long long actual, long long expected, const char* what, const char* file, int line);
void expectText(const std::string& actual, const std::string& expected, const char* what, const char* file,
                int line);
// Marks the running check as skipped, with the reason (an API that Wine only stubs).
void skip(const char* reason);
// A condition of the run that a check rests on but that is no behaviour of the library (the zone or
// locale Wine was started in, what Wine's runtime makes of them): counted and reported apart from the
// checks, so that a set-up gone wrong is not taken for a fault of the library. One that does not
// hold fails the run all the same; returns whether it held.
bool precondition(bool held, const std::string& what, const char* file, int line);
// The same, reporting a printf-formatted message of what was seen in place of the condition's text.
bool precondition(bool held, const char* file, int line, const char* format, ...) HARNESS_PRINTF_FORMAT(4, 5);

// The library under test, loaded with LoadLibraryA from the path given on the command line.
HMODULE library();
// Why LoadLibraryA refused a DLL, from the error it left: the cause in words and the number.
std::string loadFailureCause(DWORD error);
std::string libraryPath();
// The directory of the test program (helper programs and DLLs built in the test tree lie there).
std::string programDirectory();
FARPROC lookup(const char* name); // records a failure when the export is missing
template <class F> F exportOf(const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(lookup(name)));
}

// A fresh, empty directory below C:\velmora-wine for one check; returned without trailing separator.
std::string scratch(const std::string& name);
void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
bool directoryExists(const std::string& path);

// Runs `body` on a new thread, which starts outside any COM apartment, and waits for it (a failure is
// recorded when the thread cannot be made).
void onFreshThread(const std::function<void()>& body);

// A real installer session on a minimal package that holds the given properties.
class Session
{
  public:
    explicit Session(const std::map<std::string, std::string>& properties = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    MSIHANDLE handle() const { return handle_; }
    std::string get(const char* name) const;
    void set(const char* name, const std::string& value);
    bool ok() const { return handle_ != 0; }

  private:
    MSIHANDLE handle_ = 0;
    std::string packagePath_;
};
} // namespace harness

#define WINE_CHECK_REGISTERED(suite, name, onRequest)                                                        \
    static void suite##_##name##_check();                                                                    \
    static ::harness::Registrar suite##_##name##_registrar(#suite, #name, suite##_##name##_check,            \
                                                           onRequest);                                       \
    static void suite##_##name##_check()

#define WINE_CHECK(suite, name) WINE_CHECK_REGISTERED(suite, name, false)
// A check that runs only when its suite is named: `velmora_winetest Velmora.dll SUITE`.
#define WINE_CHECK_ON_REQUEST(suite, name) WINE_CHECK_REGISTERED(suite, name, true)

// OK(cond, format, ...): a check with its message, as ok() in Wine's own tests.
#define OK(cond, ...) ::harness::ok(static_cast<bool>(cond), __FILE__, __LINE__, __VA_ARGS__)
#define EXPECT_TRUE(cond) ::harness::expect(static_cast<bool>(cond), #cond, __FILE__, __LINE__)
#define EXPECT_FALSE(cond) ::harness::expect(!(cond), "!(" #cond ")", __FILE__, __LINE__)
#define EXPECT_EQ(expected, actual)                                                                          \
    ::harness::expectEqual(static_cast<long long>(actual), static_cast<long long>(expected), #actual,        \
                           __FILE__, __LINE__)
// PRECONDITION(cond) reports the condition's text when it fails; PRECONDITION(cond, format, ...) the
// message.
#define PRECONDITION(cond, ...) HARNESS_PRECONDITION##__VA_OPT__(_SAYING)(cond __VA_OPT__(, ) __VA_ARGS__)
#define HARNESS_PRECONDITION(cond) ::harness::precondition(static_cast<bool>(cond), #cond, __FILE__, __LINE__)
#define HARNESS_PRECONDITION_SAYING(cond, ...)                                                               \
    ::harness::precondition(static_cast<bool>(cond), __FILE__, __LINE__, __VA_ARGS__)
#define PRECONDITION_EQ(expected, actual)                                                                    \
    ::harness::precondition(static_cast<long long>(actual) == static_cast<long long>(expected),              \
                            std::string(#actual " is ") + std::to_string(static_cast<long long>(actual)) +   \
                                ", expected " + std::to_string(static_cast<long long>(expected)),            \
                            __FILE__, __LINE__)
#define EXPECT_TEXT(expected, actual) ::harness::expectText((actual), (expected), #actual, __FILE__, __LINE__)
