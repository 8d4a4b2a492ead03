// KillProcessesByPath over 100 running processes against a plain snapshot walk.
#include "bench.h"

#include <tlhelp32.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace bench;
using KillFn = void(WINAPI*)(const char*, int);

const char kReady[] = "velmora-bench-sleeper-ready";

// Helper processes that end with the benchmark: the job kills whatever is left when it closes.
struct Pool
{
    HANDLE job = nullptr;
    HANDLE ready = nullptr;
    std::vector<HANDLE> bystanders; // run all the time, never match
    std::vector<HANDLE> targets;    // started fresh before every sample of the matching case

    // Starts `count` copies of `image` and waits until each has said that it runs.
    std::vector<HANDLE> start(const std::string& image, int count)
    {
        std::vector<HANDLE> started;
        std::string commandLine = "\"" + image + "\" " + kReady;
        for (int i = 0; i < count; ++i)
        {
            STARTUPINFOA si = {};
            si.cb = sizeof si;
            PROCESS_INFORMATION pi = {};
            std::vector<char> line(commandLine.begin(), commandLine.end());
            line.push_back('\0');
            if (!CreateProcessA(image.c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                                nullptr, nullptr, &si, &pi))
                break;
            AssignProcessToJobObject(job, pi.hProcess);
            CloseHandle(pi.hThread);
            started.push_back(pi.hProcess);
        }
        for (size_t i = 0; i < started.size(); ++i)
            if (WaitForSingleObject(ready, 30000) != WAIT_OBJECT_0) break;
        return started;
    }

    static void end(std::vector<HANDLE>& processes)
    {
        for (HANDLE p : processes)
        {
            TerminateProcess(p, 1);
            WaitForSingleObject(p, 5000);
            CloseHandle(p);
        }
        processes.clear();
    }
};

int countProcesses()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int n = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        ++n;
    CloseHandle(snapshot);
    return n;
}

// The same termination written with the platform calls alone: one snapshot, every entry opened,
// its image path read and put in its long form, compared without regard to case; a match is
// terminated with exit code 9 and waited for up to 2000 ms, as the library does.
void plainKill(const char* target)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    DWORD self = GetCurrentProcessId();
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    {
        if (entry.th32ProcessID == self) continue;
        HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE,
                                     entry.th32ProcessID);
        if (!process) continue;
        char image[MAX_PATH];
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameA(process, 0, image, &size))
        {
            GetLongPathNameA(image, image, MAX_PATH);
            if (lstrcmpiA(image, target) == 0 && TerminateProcess(process, 9))
                WaitForSingleObject(process, 2000);
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
}
} // namespace

void registerProcessCases(const std::string& root)
{
    bool quick = options().quick;
    int total = quick ? 10 : 100;
    int matching = quick ? 2 : 10;

    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string dir(self);
    dir.resize(dir.find_last_of('\\') + 1);
    std::string procs = root + "\\procs";
    CreateDirectoryA(procs.c_str(), nullptr);
    std::string bystander = procs + "\\bystander.exe";
    auto target = std::make_shared<std::string>(procs + "\\target.exe");
    auto absent = std::make_shared<std::string>(procs + "\\absent.exe"); // a file no process runs
    for (const std::string* copy : {&bystander, target.get(), absent.get()})
        CopyFileA((dir + "bench_sleeper.exe").c_str(), copy->c_str(), FALSE);

    auto pool = std::make_shared<Pool>();
    pool->job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(pool->job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    pool->ready = CreateSemaphoreA(nullptr, 0, 1 << 20, kReady);
    atExit(
        [pool]
        {
            Pool::end(pool->targets);
            Pool::end(pool->bystanders);
            CloseHandle(pool->ready);
            CloseHandle(pool->job);
        });

    // None matching: `total` bystanders. Ten matching: `total - matching` bystanders and fresh targets.
    pool->bystanders = pool->start(bystander, total - matching);
    auto extra = pool->start(bystander, matching);
    if (static_cast<int>(pool->bystanders.size() + extra.size()) != total)
    {
        note("KillProcessesByPath: could not start " + std::to_string(total) + " helper processes");
        return;
    }
    int system = countProcesses() - total - 1; // Wine's own processes besides the benchmark
    note("KillProcessesByPath: the snapshot holds the " + std::to_string(total) + " helper processes, " +
         "the benchmark and " + std::to_string(system) +
         " processes of Wine's own; the clean-up flag is 0 on both sides (no taskbar under Wine)");
    note("KillProcessesByPath " + std::to_string(matching) +
         " matching: both sides wait for each terminated process with the same 2000 ms limit "
         "(WaitForSingleObject), which ends as soon as the process has gone");

    auto kill = exportOf<KillFn>("KillProcessesByPath");
    auto extraHandles = std::make_shared<std::vector<HANDLE>>(std::move(extra));
    add({"KillProcessesByPath " + std::to_string(total) + " processes, none matching",
         {},
         [kill, absent] { kill(absent->c_str(), 0); },
         [absent] { plainKill(absent->c_str()); },
         {},
         [pool, extraHandles, total](bool) -> std::string
         {
             for (auto* list : {&pool->bystanders, extraHandles.get()})
                 for (HANDLE p : *list)
                     if (WaitForSingleObject(p, 0) != WAIT_TIMEOUT) return "a bystander was terminated";
             return "";
         }});
    // The matching case runs over the same number of processes: ten bystanders give way to targets.
    add({"KillProcessesByPath " + std::to_string(total) + " processes, " + std::to_string(matching) +
             " matching",
         [pool, extraHandles, target, matching]
         {
             Pool::end(*extraHandles);
             pool->targets = pool->start(*target, matching);
         },
         [kill, target] { kill(target->c_str(), 0); }, [target] { plainKill(target->c_str()); },
         [pool] { Pool::end(pool->targets); },
         [pool, matching](bool) -> std::string
         {
             if (static_cast<int>(pool->targets.size()) != matching) return "targets did not start";
             for (HANDLE p : pool->targets)
             {
                 DWORD code = 0;
                 if (WaitForSingleObject(p, 0) != WAIT_OBJECT_0 || !GetExitCodeProcess(p, &code) || code != 9)
                     return "a target was not terminated with exit code 9";
             }
             for (HANDLE p : pool->bystanders)
                 if (WaitForSingleObject(p, 0) != WAIT_TIMEOUT) return "a bystander was terminated";
             return "";
         }});
}
