// First use in a fresh process: loading the DLL and resolving its exports, and the first call of an
// export that needs a system DLL the library loads at first use, each against the plain calls. Every
// sample is one run of bench_fresh.exe, which times itself: process start-up stays out of the figure.
#include "bench.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
using namespace bench;

struct Outcome
{
    double ms = 0;
    std::string error; // empty when the child did its work
};

Outcome runChild(const std::string& commandLine)
{
    Outcome outcome;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0))
    {
        outcome.error = "no pipe";
        return outcome;
    }
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    std::string line = commandLine;
    BOOL started =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(write);
    if (!started)
    {
        CloseHandle(read);
        outcome.error = "bench_fresh.exe did not start (error " + std::to_string(GetLastError()) + ")";
        return outcome;
    }
    std::string output;
    char chunk[256];
    DWORD got = 0;
    while (ReadFile(read, chunk, sizeof chunk, &got, nullptr) && got)
        output.append(chunk, got);
    CloseHandle(read);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (status != 0 || output.empty())
        outcome.error = commandLine + " exited with " + std::to_string(status);
    else
        outcome.ms = std::atof(output.c_str());
    return outcome;
}

void addFreshCase(const std::string& name, const std::string& libraryCommand, const std::string& plainCommand)
{
    auto outcome = std::make_shared<Outcome>();
    Case c{name, {}, {}, {}};
    c.libraryTime = [outcome, libraryCommand]
    {
        *outcome = runChild(libraryCommand);
        return outcome->ms;
    };
    c.baselineTime = [outcome, plainCommand]
    {
        *outcome = runChild(plainCommand);
        return outcome->ms;
    };
    c.check = [outcome](bool) { return outcome->error; };
    add(std::move(c));
}
} // namespace

void registerFreshCases()
{
    char self[MAX_PATH];
    GetModuleFileNameA(velmora(), self, MAX_PATH);
    std::string dll = self;
    std::string dir = dll.substr(0, dll.find_last_of('\\') + 1);
    std::string child = "\"" + dir + "bench_fresh.exe\" ";
    std::string quoted = "\"" + dll + "\"";
    addFreshCase("load and resolve, fresh process", child + "load " + quoted,
                 child + "load-minimal \"" + dir + "minimal.dll\"");
    addFreshCase("first GetFileVersionProductName, fresh process", child + "version " + quoted,
                 child + "version-plain");
    addFreshCase("first session action (no session), fresh process", child + "session " + quoted,
                 child + "session-plain");
    note("fresh process: one run of bench_fresh.exe (kernel32 only) per sample, timed inside it; the "
         "plain side loads the one-export DLL, or the system's version.dll or msi.dll by full path, and "
         "makes the same calls. Under Wine, user32 (which the DLL imports) already loads version.dll.");
}
