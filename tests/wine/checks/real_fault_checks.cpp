// Faults that the platform itself produces, none simulated: a file held open without sharing, a parent
// that is a file, a full disk (a file-size limit on the process), services whose program ends or
// dawdles during its start, processes that end while they are being looked for, and a versions file
// that cannot be read.
#include "../wine_helpers.h"

#include <winsvc.h>

#include <cstdio>

#include <string>
#include <vector>

using wine::CopySleeper;
using wine::ExitCodeAfterWait;
using wine::RemoveService;
using wine::ServiceState;
using wine::StartProgram;
using wine::TestServiceProgram;

namespace
{

constexpr char kFaultService[] = "VelmoraFaultSvc";

// Opens the file without any sharing on a thread of its own and keeps it open until released.
class ExclusiveHolder
{
  public:
    explicit ExclusiveHolder(const std::string& path) : path_(path)
    {
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, &ExclusiveHolder::Run, this, 0, nullptr);
        WaitForSingleObject(ready_, 10000);
    }
    ~ExclusiveHolder()
    {
        Release();
        CloseHandle(ready_);
        CloseHandle(release_);
    }
    void Release()
    {
        if (!thread_) return;
        SetEvent(release_);
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    bool opened() const { return opened_; }

  private:
    static DWORD WINAPI Run(void* self)
    {
        auto* holder = static_cast<ExclusiveHolder*>(self);
        HANDLE file = CreateFileA(holder->path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        holder->opened_ = file != INVALID_HANDLE_VALUE;
        SetEvent(holder->ready_);
        WaitForSingleObject(holder->release_, INFINITE);
        if (holder->opened_) CloseHandle(file);
        return 0;
    }

    std::string path_;
    HANDLE ready_ = nullptr;
    HANDLE release_ = nullptr;
    HANDLE thread_ = nullptr;
    bool opened_ = false;
};

// Removes what an earlier run may have left, then registers the test service program with the given
// mode on its command line.
bool RegisterService(const char* name, const char* mode)
{
    RemoveService(name);
    std::string command = "\"";
    command += TestServiceProgram() + "\" " + mode;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return false;
    SC_HANDLE service = CreateServiceA(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command.c_str(), nullptr,
                                       nullptr, nullptr, nullptr, nullptr);
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return service != nullptr;
}

long long FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
} // namespace

WINE_CHECK(RealFaults, CopyTargetHeldOpenWithoutSharing)
{
    auto copy = EXPORT_OF(ProcessFileCopyList);
    auto copyExt = EXPORT_OF(ProcessFileCopyListExt);
    if (!copy || !copyExt) return;
    std::string dir = harness::scratch("fault-held-open");
    CreateDirectoryA((dir + "\\t").c_str(), nullptr);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        harness::writeFile(dir + "\\" + name, std::string("new ") + name);
    harness::writeFile(dir + "\\t\\b.txt", "old");
    std::string list = dir + "\\a.txt>" + dir + "\\t\\|" + dir + "\\b.txt>" + dir + "\\t\\|" + dir +
                       "\\c.txt>" + dir + "\\t\\";

    ExclusiveHolder holder(dir + "\\t\\b.txt");
    EXPECT_TRUE(holder.opened());
    EXPECT_FALSE(copy(list.c_str(), ""));
    EXPECT_TEXT("new a.txt", harness::readFile(dir + "\\t\\a.txt"));
    EXPECT_TEXT("new c.txt", harness::readFile(dir + "\\t\\c.txt"));
    EXPECT_EQ(1, copyExt((dir + "\\b.txt>" + dir + "\\t\\").c_str(), ""));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(copy((dir + "\\b.txt").c_str(), (dir + "\\t").c_str()));
    EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    holder.Release();
    EXPECT_TEXT("old", harness::readFile(dir + "\\t\\b.txt"));

    // Once the other thread lets go, the same list goes through.
    EXPECT_TRUE(copy(list.c_str(), ""));
    EXPECT_TEXT("new b.txt", harness::readFile(dir + "\\t\\b.txt"));
}

WINE_CHECK(RealFaults, EntriesBelowAFile)
{
    auto create = EXPORT_OF(ProcessDirectoryCreateList);
    auto copy = EXPORT_OF(ProcessFileCopyList);
    if (!create || !copy) return;
    std::string dir = harness::scratch("fault-parent-file");
    harness::writeFile(dir + "\\file.txt", "content");
    // The file itself, a child of it and a deeper descendant: each fails, the entries around them are made.
    for (const char* below : {"\\file.txt", "\\file.txt\\sub", "\\file.txt\\sub\\deeper\\"})
    {
        std::string list = dir + "\\before|" + dir + below + "|" + dir + "\\after";
        EXPECT_FALSE(create(list.c_str()));
        EXPECT_TRUE(harness::directoryExists(dir + "\\before"));
        EXPECT_TRUE(harness::directoryExists(dir + "\\after"));
        EXPECT_TRUE(harness::fileExists(dir + "\\file.txt"));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir + "\\file.txt\\sub").c_str()));
        RemoveDirectoryA((dir + "\\before").c_str());
        RemoveDirectoryA((dir + "\\after").c_str());
    }
    EXPECT_TEXT("content", harness::readFile(dir + "\\file.txt"));

    // A copy whose target directory lies below the file is not tried; the next entry still copies.
    harness::writeFile(dir + "\\src.txt", "src");
    std::string list = dir + "\\src.txt>" + dir + "\\file.txt\\sub\\|" + dir + "\\src.txt>" + dir + "\\ok\\";
    EXPECT_FALSE(copy(list.c_str(), ""));
    EXPECT_TEXT("src", harness::readFile(dir + "\\ok\\src.txt"));
    EXPECT_TEXT("content", harness::readFile(dir + "\\file.txt"));
}

// The start wait is bounded: a service whose program ends gives FALSE, at the latest when the 30-s
// floor of the start wait runs out after its last checkpoint. Wine's service manager leaves a service
// whose program ended after reporting start-pending in that state, so here it is the floor that ends it.
WINE_CHECK(RealFaults, ServiceProgramEndsDuringItsStart)
{
    auto start = EXPORT_OF(QVTStartService);
    if (!start) return;
    for (const char* mode : {"exit-in-start", "exit-at-once"})
    {
        EXPECT_TRUE(RegisterService(kFaultService, mode));
        DWORD began = GetTickCount();
        EXPECT_FALSE(start(kFaultService));
        DWORD took = GetTickCount() - began;
        std::printf("  %s: QVTStartService took %lu ms\n", mode, took);
        EXPECT_TRUE(took < 40000);
        EXPECT_TRUE(ServiceState(kFaultService) != SERVICE_RUNNING);
    }
    RemoveService(kFaultService);
}

WINE_CHECK(RealFaults, ServiceStartPendingForSecondsThenRunning)
{
    auto start = EXPORT_OF(QVTStartService);
    auto stop = EXPORT_OF(QVTStopService);
    if (!start || !stop) return;
    EXPECT_TRUE(RegisterService(kFaultService, "slow-start"));
    DWORD began = GetTickCount();
    EXPECT_TRUE(start(kFaultService));
    DWORD took = GetTickCount() - began;
    std::printf("  slow-start: QVTStartService took %lu ms\n", took);
    EXPECT_TRUE(took >= 6000); // it waited the pending start out instead of giving up
    EXPECT_EQ(SERVICE_RUNNING, ServiceState(kFaultService));
    EXPECT_TRUE(stop(kFaultService));
    RemoveService(kFaultService);
}

// Copies of one program with short, staggered lifetimes end by themselves before, during and after
// the walk of the snapshot; the call survives them and still ends the copies that run on. Which copy
// ended on which side of the walk cannot be told from outside: each must have ended, by itself (0)
// or terminated (9).
WINE_CHECK(RealFaults, ProcessesEndWhileTheSnapshotIsWalked)
{
    auto kill = EXPORT_OF(KillProcessesByPath);
    if (!kill) return;
    std::string dir = harness::scratch("fault-kill-walk");
    std::string target = dir + "\\Sleeper.exe";
    EXPECT_TRUE(CopySleeper(target));
    for (DWORD delay : {0, 100, 200, 300})
    {
        // The copies that run on are started after short-lived ones, so that the walk meets them last.
        std::vector<HANDLE> lasting, brief;
        for (int i = 1; i <= 6; ++i)
        {
            brief.push_back(StartProgram(target, std::to_string(100 + 60 * i)));
            if (i % 3 == 0) lasting.push_back(StartProgram(target, ""));
        }
        Sleep(200 + delay);
        kill(target.c_str(), 1);
        for (HANDLE process : lasting)
        {
            EXPECT_TRUE(process != nullptr);
            if (process) EXPECT_EQ(9, ExitCodeAfterWait(process, 5000));
        }
        for (HANDLE process : brief)
        {
            EXPECT_TRUE(process != nullptr);
            if (!process) continue;
            DWORD code = ExitCodeAfterWait(process, 5000);
            EXPECT_TRUE(code == 0 || code == 9);
        }
        for (HANDLE process : lasting)
            if (process)
            {
                TerminateProcess(process, 0); // a copy that the call missed
                CloseHandle(process);
            }
        for (HANDLE process : brief)
            if (process) CloseHandle(process);
    }
    kill(target.c_str(), 1); // nothing of that path runs any more
}

// A directory in the place of the versions file: it is no versions file, so there is no id to read
// and a new one cannot be written into it.
WINE_CHECK(RealFaults, VersionsFileThatIsADirectory)
{
    auto init = EXPORT_OF(InitTavikInstallation);
    auto readId = EXPORT_OF(GetInstallIdFromVersionsIni);
    auto prepare = EXPORT_OF(PrepareNetupdate);
    if (!init || !readId || !prepare) return;
    std::string dir = harness::scratch("fault-versions-dir");
    std::string versions = dir + "\\tavik_versions.ini";
    EXPECT_TRUE(CreateDirectoryA(versions.c_str(), nullptr));

    EXPECT_EQ(3, init(dir.c_str(), 1));
    EXPECT_TRUE(harness::directoryExists(versions));

    harness::Session s({{"INSTALL_DIR", dir + "\\"}, {"TAVIK_INSTALL_ID", "before"}});
    EXPECT_EQ(0, readId(s.handle()));
    EXPECT_TEXT("before", s.get("TAVIK_INSTALL_ID"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, prepare(s.handle()));
    EXPECT_TEXT("1_Validated", s.get("NETUPDEBUG"));
}

// Run by disk_full.sh only: the whole test program under a file-size limit of 1 MiB, with the signal
// of that limit ignored, so a write past it fails as on a full disk. The script leaves a 4-MiB source.
WINE_CHECK_ON_REQUEST(DiskFull, CopyThatDoesNotFitIsNeverReportedDone)
{
    auto copy = EXPORT_OF(ProcessFileCopyList);
    auto copyExt = EXPORT_OF(ProcessFileCopyListExt);
    if (!copy || !copyExt) return;
    std::string big = "C:\\velmora-wine\\disk-full-source\\big.bin";
    EXPECT_EQ(4 << 20, FileSize(big));
    std::string dir = harness::scratch("disk-full");
    std::string small = dir + "\\small.bin";
    harness::writeFile(small, std::string(512 << 10, 's'));
    EXPECT_EQ(512 << 10, FileSize(small)); // below the limit: writing works as such

    std::string list =
        small + ">" + dir + "\\t\\|" + big + ">" + dir + "\\t\\|" + small + ">" + dir + "\\t\\again.bin";
    EXPECT_FALSE(copy(list.c_str(), ""));
    EXPECT_EQ(512 << 10, FileSize(dir + "\\t\\small.bin"));
    EXPECT_EQ(512 << 10, FileSize(dir + "\\t\\again.bin"));
    EXPECT_TRUE(FileSize(dir + "\\t\\big.bin") < (4 << 20));
    EXPECT_EQ(1, copyExt((big + ">" + dir + "\\u\\").c_str(), ""));
    EXPECT_FALSE(copy(big.c_str(), (dir + "\\u").c_str()));
    EXPECT_TRUE(FileSize(dir + "\\u\\big.bin") < (4 << 20));
}
