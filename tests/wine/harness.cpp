#include "harness.h"

#include "msi_package.h"

#include <msi.h>
#include <msidefs.h>
#include <msiquery.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace harness
{
namespace
{
// Holds the pointers as they are given and copies no text; the check macros pass string literals,
// which live as long as the program.
struct Entry
{
    const char* suite;
    const char* name;
    CheckFn fn;
    bool onRequest;
};

std::vector<Entry>& registry()
{
    // Created at the first call. Registrars in other source files run during static
    // initialisation, whose order between files is not fixed, so a plain global might not be
    // constructed yet.
    static std::vector<Entry> entries;
    return entries;
}

int g_passed = 0;
int g_failed = 0;
int g_skipped = 0;
int g_preconditionsHeld = 0;
int g_preconditionsFailed = 0;
// Null while no check runs; fail then prints "?" for suite and name.
const Entry* g_current = nullptr;
HMODULE g_library = nullptr;
std::string g_libraryPath;

// Works from the leaves up, because RemoveDirectoryA removes only an empty directory. For a path
// that does not exist the search finds nothing and the last call simply fails.
void removeTree(const std::string& path)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            std::string name = data.cFileName;
            // Following these two entries would lead the recursion back into the same directory or
            // up into its parent.
            if (name == "." || name == "..") continue;
            std::string child = path + "\\" + name;
            // A read-only file cannot be deleted, so its attributes are reset first.
            SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(child);
            else
                DeleteFileA(child.c_str());
        } while (FindNextFileA(find, &data));
        // The search has to be closed before the directory is removed, since an open search handle
        // can keep it in use.
        FindClose(find);
    }
    RemoveDirectoryA(path.c_str());
}

std::string formatted(const char* format, va_list args)
{
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (length < 0) return format;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

void fail(const std::string& message, const char* file, int line)
{
    ++g_failed;
    std::printf("FAILED %s.%s (%s:%d): %s\n", g_current ? g_current->suite : "?",
                g_current ? g_current->name : "?", file, line, message.c_str());
}
} // namespace

Registrar::Registrar(const char* suite, const char* name, CheckFn fn, bool onRequest)
{
    registry().push_back({suite, name, fn, onRequest});
}

void expect(bool ok, const char* what, const char* file, int line)
{
    if (ok)
        ++g_passed;
    else
        fail(std::string("expected ") + what, file, line);
}

void ok(bool held, const char* file, int line, const char* format, ...)
{
    if (held)
    {
        ++g_passed;
        return;
    }
    va_list args;
    va_start(args, format);
    std::string message = formatted(format, args);
    va_end(args);
    fail(message, file, line);
}

void expectEqual(long long actual, long long expected, const char* what, const char* file, int line)
{
    if (actual == expected)
    {
        ++g_passed;
        return;
    }
    std::ostringstream out;
    out << what << " is " << actual << ", expected " << expected;
    fail(out.str(), file, line);
}

void expectText(const std::string& actual, const std::string& expected, const char* what, const char* file,
                int line)
{
    if (actual == expected)
    {
        ++g_passed;
        return;
    }
    fail(std::string(what) + " is '" + actual + "', expected '" + expected + "'", file, line);
}

void skip(const char* reason)
{
    ++g_skipped;
    std::printf("SKIPPED %s.%s: %s\n", g_current->suite, g_current->name, reason);
}

bool precondition(bool held, const std::string& what, const char* file, int line)
{
    if (held)
    {
        ++g_preconditionsHeld;
        return true;
    }
    ++g_preconditionsFailed;
    std::printf("PRECONDITION FAILED %s.%s (%s:%d): %s\n", g_current ? g_current->suite : "?",
                g_current ? g_current->name : "?", file, line, what.c_str());
    return false;
}

bool precondition(bool held, const char* file, int line, const char* format, ...)
{
    if (held) return precondition(true, std::string(), file, line);
    va_list args;
    va_start(args, format);
    std::string message = formatted(format, args);
    va_end(args);
    return precondition(false, message, file, line);
}

HMODULE library()
{
    return g_library;
}
std::string loadFailureCause(DWORD error)
{
    const char* cause = "the system's text for it";
    switch (error)
    {
    case ERROR_DLL_INIT_FAILED:
        cause = "the DLL's entry point (DllMain) returned FALSE for DLL_PROCESS_ATTACH";
        break;
    case ERROR_MOD_NOT_FOUND:
        cause = "the file or a DLL that it imports is missing";
        break;
    case ERROR_PROC_NOT_FOUND:
        cause = "a function that it imports is missing from its DLL";
        break;
    case ERROR_BAD_EXE_FORMAT:
        cause = "no DLL for this process's architecture";
        break;
    }
    return std::string(cause) + " (error " + std::to_string(error) + ")";
}
std::string libraryPath()
{
    return g_libraryPath;
}

std::string programDirectory()
{
    char path[MAX_PATH];
    // The returned length leaves out the terminator. The cut below drops the last separator along
    // with the file name.
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/"));
}

FARPROC lookup(const char* name)
{
    FARPROC fn = GetProcAddress(g_library, name);
    if (!fn) fail(std::string("missing export ") + name, __FILE__, __LINE__);
    return fn;
}

std::string scratch(const std::string& name)
{
    CreateDirectoryA("C:\\velmora-wine", nullptr);
    std::string path = "C:\\velmora-wine\\" + name;
    // Asking for the same name twice empties the directory again, so two uses that must both keep
    // their files need different names.
    removeTree(path);
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty text, the same as an empty file.
    s << in.rdbuf();
    return s.str();
}

bool fileExists(const std::string& path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool directoryExists(const std::string& path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

namespace
{
DWORD WINAPI RunBody(LPVOID body)
{
    (*static_cast<const std::function<void()>*>(body))();
    return 0;
}
} // namespace

void onFreshThread(const std::function<void()>& body)
{
    HANDLE thread = CreateThread(nullptr, 0, RunBody, const_cast<std::function<void()>*>(&body), 0, nullptr);
    EXPECT_TRUE(thread != nullptr);
    if (!thread) return;
    // The wait has no limit because the thread uses `body` by address: the caller's function
    // object must outlive it.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

Session::Session(const std::map<std::string, std::string>& properties)
{
    static int counter = 0;
    std::string dir =
        scratch("packages-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
    packagePath_ = dir + "\\session.msi";
    std::string error;
    handle_ = velmora_tools::OpenMinimalSession(packagePath_, error);
    if (!handle_)
    {
        fail(error, __FILE__, __LINE__);
        return;
    }
    for (const auto& [name, value] : properties)
        set(name.c_str(), value);
}

Session::~Session()
{
    if (handle_) MsiCloseHandle(handle_);
}

std::string Session::get(const char* name) const
{
    DWORD size = 0;
    char empty[1] = "";
    // The first call only asks for the length. For "abc" it gives 3; the second call then gets
    // room for 4 with the terminator and sets the size back to 3.
    UINT r = MsiGetPropertyA(handle_, name, empty, &size);
    if (r != ERROR_MORE_DATA && r != ERROR_SUCCESS) return "<error " + std::to_string(r) + ">";
    std::string value(size + 1, '\0');
    size += 1;
    if (MsiGetPropertyA(handle_, name, &value[0], &size) != ERROR_SUCCESS) return "<error>";
    value.resize(size);
    return value;
}

void Session::set(const char* name, const std::string& value)
{
    if (MsiSetPropertyA(handle_, name, value.c_str()) != ERROR_SUCCESS)
        fail(std::string("could not set property ") + name, __FILE__, __LINE__);
}
} // namespace harness

int main(int argc, char** argv)
{
    using namespace harness;
    if (argc < 2)
    {
        std::printf("usage: velmora_winetest PATH-TO-Velmora.dll [SUITE]\n");
        return 2;
    }
    g_libraryPath = argv[1];
    g_library = LoadLibraryA(argv[1]);
    if (!g_library)
    {
        // No check can run without the library: the load is the first check, and its cause is named.
        std::string cause = loadFailureCause(GetLastError());
        std::printf("FAILED: LoadLibraryA(%s): %s\nFAIL Load.LibraryLoads\n0 passed, 1 failed\n", argv[1],
                    cause.c_str());
        return 1;
    }
    const char* only = argc > 2 ? argv[2] : nullptr;
    int ran = 0;
    for (const Entry& entry : registry())
    {
        if (only ? std::string(only) != entry.suite : entry.onRequest) continue;
        ++ran;
        g_current = &entry;
        int failedBefore = g_failed + g_preconditionsFailed;
        DWORD started = GetTickCount();
        entry.fn();
        std::printf("%s %s.%s (%lu ms)\n", g_failed + g_preconditionsFailed == failedBefore ? "ok" : "FAIL",
                    entry.suite, entry.name, GetTickCount() - started);
    }
    g_current = nullptr;
    FreeLibrary(g_library);
    if (!ran) fail(std::string("no check in suite ") + (only ? only : "(any)"), __FILE__, __LINE__);
    if (g_skipped)
        std::printf("%d checks skipped (Wine stubs the API; the host simulation covers them)\n", g_skipped);
    if (g_preconditionsHeld || g_preconditionsFailed)
        std::printf("preconditions of the run: %d held, %d failed\n", g_preconditionsHeld,
                    g_preconditionsFailed);
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    std::fflush(stdout);
    return g_failed || g_preconditionsFailed ? 1 : 0;
}
