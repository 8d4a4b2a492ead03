// Starting a program without elevation on Wine.
#include "../wine_helpers.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
using LaunchFn = BOOL(WINAPI*)(const char*, const char*);
}

WINE_CHECK(UnelevatedLaunch, StartsTheProgramWithItsParameters)
{
    // A missing export is recorded as a failure inside exportOf, so the early return leaves a
    // failed check and not a silent pass.
    auto launch = harness::exportOf<LaunchFn>("ShellExecNonElevated");
    if (!launch) return;
    // scratch empties the directory, so a started.txt left by an earlier run cannot satisfy the
    // wait below.
    std::string dir = harness::scratch("launch");
    std::string marker = dir + "\\started.txt";
    // Wine has no shell window, so the program is started by the fallback with the caller's own
    // token; the shell-token path is covered by the simulation.
    EXPECT_TRUE(launch((harness::programDirectory() + "\\marker.exe").c_str(), marker.c_str()));
    // Up to 100 polls of 100 ms, about ten seconds. If the file never appears, readFile gives an
    // empty text and the comparison below fails.
    for (int i = 0; i < 100 && !harness::fileExists(marker); ++i)
        Sleep(100); // not waited for by the export
    EXPECT_TEXT("started", harness::readFile(marker));

    // The directory was emptied above, so this path names no file. Like the empty and the null
    // program after it, it must give FALSE.
    EXPECT_FALSE(launch((dir + "\\missing.exe").c_str(), nullptr));
    EXPECT_FALSE(launch("", "x"));
    EXPECT_FALSE(launch(nullptr, nullptr));
}

WINE_CHECK(UnelevatedLaunch, AQuoteInTheProgramPathStartsNothing)
{
    auto launch = harness::exportOf<LaunchFn>("ShellExecNonElevated");
    if (!launch) return;
    std::string marker = harness::scratch("launch-quote") + "\\started.txt";
    // The quote would end the quoted path: the marker program would run with the rest as its argument.
    std::string program = harness::programDirectory() + "\\marker.exe\" \"" + marker;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(launch(program.c_str(), nullptr));
    EXPECT_EQ(ERROR_INVALID_NAME, GetLastError());
    Sleep(1000); // time in which a started program would have left its marker
    EXPECT_FALSE(harness::fileExists(marker));
}

namespace
{
// What the library asked of the system on its way to the program, seen at its import table.
struct LaunchCalls
{
    // The zeros stand until a recorder is called, so a step that the library left out fails its
    // expectation below.
    DWORD openedProcess = 0, processAccess = 0, tokenAccess = 0;
    DWORD duplicateAccess = 0, duplicateLevel = 0, duplicateType = 0;
    bool duplicated = false, startedWithToken = false;
    std::wstring tokenCommandLine, ownCommandLine;
};
// The recorders must have the exact signatures of the functions they replace, which leaves no room
// for a context argument, so their findings are kept here. Reset it before a launch and read it
// after.
LaunchCalls g_calls;

using CreateWithTokenFn = BOOL(WINAPI*)(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR,
                                        LPSTARTUPINFOW, LPPROCESS_INFORMATION);
// Set by RecordGetProcAddress before it hands out RecordCreateWithToken, so the recorder has a
// function to pass on to when the library calls it.
CreateWithTokenFn g_realCreateWithToken = nullptr;

// Like the other recorders, this passes its arguments on to the real function. ImportHooks changes
// the library's import table only, so the call made here reaches the system and does not come back
// to the recorder.
HANDLE WINAPI RecordOpenProcess(DWORD access, BOOL inherit, DWORD id)
{
    g_calls.openedProcess = id;
    g_calls.processAccess = access;
    return OpenProcess(access, inherit, id);
}
BOOL WINAPI RecordOpenProcessToken(HANDLE process, DWORD access, PHANDLE token)
{
    // Opening the caller's own token is passed on but not noted, or it could overwrite the access
    // asked for on the shell's token. GetCurrentProcess gives a constant pseudo handle, so
    // comparing handles is enough.
    if (process != GetCurrentProcess()) g_calls.tokenAccess = access;
    return OpenProcessToken(process, access, token);
}
BOOL WINAPI RecordDuplicateTokenEx(HANDLE token, DWORD access, LPSECURITY_ATTRIBUTES attributes,
                                   SECURITY_IMPERSONATION_LEVEL level, TOKEN_TYPE type, PHANDLE copy)
{
    g_calls.duplicateAccess = access;
    g_calls.duplicateLevel = level;
    g_calls.duplicateType = type;
    // Holds whether the duplication succeeded, not merely that it was asked for.
    g_calls.duplicated = DuplicateTokenEx(token, access, attributes, level, type, copy) != FALSE;
    return g_calls.duplicated;
}
BOOL WINAPI RecordCreateWithToken(HANDLE token, DWORD logon, LPCWSTR application, LPWSTR commandLine,
                                  DWORD flags, LPVOID environment, LPCWSTR directory, LPSTARTUPINFOW startup,
                                  LPPROCESS_INFORMATION started)
{
    // Copied before the call, because the function may change the command line buffer in place.
    // "(null)" tells a null argument from a recorder that was never called, which leaves the text
    // empty.
    g_calls.tokenCommandLine = commandLine ? commandLine : L"(null)";
    g_calls.startedWithToken = g_realCreateWithToken(token, logon, application, commandLine, flags,
                                                     environment, directory, startup, started) != FALSE;
    return g_calls.startedWithToken;
}
BOOL WINAPI RecordCreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES process,
                                 LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                                 LPCWSTR directory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION started)
{
    // A null command line is noted as "(null)" too, so that the emptiness test for "no fallback"
    // notices any call that comes through here.
    g_calls.ownCommandLine = commandLine ? commandLine : L"(null)";
    return CreateProcessW(application, commandLine, process, thread, inherit, flags, environment, directory,
                          startup, started);
}
// The library looks CreateProcessWithTokenW up at run time: it gets the recording one.
FARPROC WINAPI RecordGetProcAddress(HMODULE module, LPCSTR name)
{
    FARPROC found = GetProcAddress(module, name);
    // The name may be an ordinal in the low word and no pointer at all, so that test has to come
    // before lstrcmpA reads it. lstrcmpA gives nonzero for a different name, which then gets its
    // real address.
    if (!found || IS_INTRESOURCE(name) || lstrcmpA(name, "CreateProcessWithTokenW")) return found;
    g_realCreateWithToken = reinterpret_cast<CreateWithTokenFn>(reinterpret_cast<void*>(found));
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&RecordCreateWithToken));
}

// Points the library's imports of the named functions at replacements while it lives, and back after.
class ImportHooks
{
  public:
    // Walks the module's import descriptors in memory. Each has two parallel arrays: one still
    // names the functions, the other holds the addresses that the module calls through. A name
    // found in the first therefore tells which slot of the second to change.
    ImportHooks(HMODULE module, const std::map<std::string, void*>& replacements)
    {
        auto base = reinterpret_cast<BYTE*>(module);
        auto dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& directory =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        // The list ends at a descriptor whose Name is zero. Without an import directory the
        // address is zero, and testing that first keeps the loop from reading the module's header
        // as a descriptor.
        for (auto descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
             directory.VirtualAddress && descriptor->Name; ++descriptor)
        {
            auto names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
            auto slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
            // Without the name array there is nothing to match, so such a descriptor is passed
            // over. Both pointers must advance together to stay on the same function.
            for (; descriptor->OriginalFirstThunk && names->u1.AddressOfData; ++names, ++slots)
            {
                // An import by ordinal carries no name; its value must not be taken for the offset
                // of one.
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
                auto byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                // Only the function's name is compared, not the DLL it comes from, so the same
                // name imported from two DLLs would have both slots replaced.
                auto found = replacements.find(reinterpret_cast<const char*>(byName->Name));
                if (found != replacements.end())
                    replace(&slots->u1.Function, reinterpret_cast<ULONG_PTR>(found->second));
            }
        }
    }
    // The saved addresses point into the module, so the module must stay loaded for as long as
    // this object lives.
    ~ImportHooks()
    {
        for (auto& [slot, original] : saved_)
            write(slot, original);
    }
    size_t count() const { return saved_.size(); }

  private:
    void replace(ULONG_PTR* slot, ULONG_PTR value)
    {
        // The old address is saved before the slot is overwritten; the destructor has no other
        // source for it.
        saved_.emplace_back(slot, *slot);
        write(slot, value);
    }
    static void write(ULONG_PTR* slot, ULONG_PTR value)
    {
        DWORD protection;
        // The page that holds the slot may be read-only, so it is made writable for the one
        // assignment. The second call needs a place for the old protection as well, and reuses the
        // same variable.
        VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
        *slot = value;
        VirtualProtect(slot, sizeof *slot, protection, &protection);
    }
    std::vector<std::pair<ULONG_PTR*, ULONG_PTR>> saved_;
};

bool WaitForFile(const std::string& path)
{
    for (int i = 0; i < 100 && !harness::fileExists(path); ++i)
        Sleep(100);
    // Asked once more after the loop, so that a file which appears during the last sleep still
    // counts.
    return harness::fileExists(path);
}

std::wstring Wide(const std::string& text)
{
    std::wstring wide(text.size() + 1, L'\0');
    // With -1 the terminator is converted and counted too: "abc" gives 4 and is cut to 3 below. A
    // failed conversion gives 0 and so an empty text.
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], int(wide.size()));
    wide.resize(length > 0 ? length - 1 : 0);
    return wide;
}
} // namespace

WINE_CHECK(UnelevatedLaunch, TakesTheTokenOfTheShellsProcess)
{
    auto launch = harness::exportOf<LaunchFn>("ShellExecNonElevated");
    if (!launch) return;
    // A stand-in shell of the system's bitness declares its window the shell window (Wine has none
    // of its own). Wine's CreateProcessWithTokenW starts the program as CreateProcessW would, so the
    // way the program was started shows in the calls that the library makes, seen at its imports.
    std::string dir = harness::scratch("launch-shell");
    // Under WoW64 this process is 32-bit on a 64-bit system, so the 64-bit helper is the one that
    // matches the system.
    std::string shell =
        harness::programDirectory() + (wine::RunsUnderWow64() ? "\\shellwindow64.exe" : "\\shellwindow.exe");
    std::string ready = dir + "\\shell.txt";
    HANDLE shellProcess = wine::StartProgram(shell, ready);
    EXPECT_TRUE(shellProcess != nullptr);
    if (!shellProcess) return;
    // The launch must not start before the helper has reported ready, or the library could look
    // for a shell window that is not there yet.
    EXPECT_TRUE(WaitForFile(ready));
    EXPECT_TEXT("ready", harness::readFile(ready));

    std::string program = harness::programDirectory() + "\\marker.exe";
    std::string marker = dir + "\\started.txt";
    g_calls = {};
    {
        // The inner scope limits the replaced imports to this one launch; the expectations after
        // it run with the library's own addresses back in place.
        ImportHooks hooks(harness::library(),
                          {{"OpenProcess", reinterpret_cast<void*>(&RecordOpenProcess)},
                           {"OpenProcessToken", reinterpret_cast<void*>(&RecordOpenProcessToken)},
                           {"DuplicateTokenEx", reinterpret_cast<void*>(&RecordDuplicateTokenEx)},
                           {"CreateProcessW", reinterpret_cast<void*>(&RecordCreateProcessW)},
                           {"GetProcAddress", reinterpret_cast<void*>(&RecordGetProcAddress)}});
        // Five names are offered and at least four slots must have been found. With fewer, the
        // recorders would miss the calls that are compared below.
        EXPECT_TRUE(hooks.count() >= 4);
        EXPECT_TRUE(launch(program.c_str(), marker.c_str()));
    }
    EXPECT_TRUE(WaitForFile(marker));
    EXPECT_EQ(GetProcessId(shellProcess), g_calls.openedProcess);
    EXPECT_EQ(PROCESS_QUERY_INFORMATION, g_calls.processAccess);
    EXPECT_EQ(TOKEN_DUPLICATE, g_calls.tokenAccess);
    EXPECT_TRUE(g_calls.duplicated);
    EXPECT_EQ(0x18Bu, g_calls.duplicateAccess);
    EXPECT_EQ(SecurityImpersonation, g_calls.duplicateLevel);
    EXPECT_EQ(TokenPrimary, g_calls.duplicateType);
    EXPECT_TRUE(g_calls.startedWithToken);
    // The program is put in quotes and the parameters follow as given, after one blank:
    // "C:\dir\marker.exe" C:\velmora-wine\launch-shell\started.txt.
    EXPECT_TRUE(g_calls.tokenCommandLine == Wide("\"" + program + "\" " + marker));
    EXPECT_TRUE(g_calls.ownCommandLine.empty()); // no fallback

    TerminateProcess(shellProcess, 0);
    WaitForSingleObject(shellProcess, 5000);
    CloseHandle(shellProcess);
}
