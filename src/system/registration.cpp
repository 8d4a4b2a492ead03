#include "system/registration.h"

#include "framework/export_boundary.h"
#include "framework/path_helpers.h"
#include "framework/property.h"
#include "framework/text.h"

#include <shlobj.h>

#include <cstring>

using namespace velmora;

namespace
{
constexpr char kToolName[] = "regsvr32.exe";
constexpr char kRegisterFormat[] = "%s /s \"%s\"";
constexpr char kUnregisterFormat[] = "%s /u /s \"%s\"";
constexpr char kAddin32[] = "\\TavikAddin32.dll";
constexpr char kAddin64[] = "\\TavikAddin64.dll";

// The directory that holds the chosen registration tool, with a trailing backslash: the Windows
// directory joined with the name of the system folder. False when either cannot be had or it does
// not fit; there is then no tool to start.
bool ToolDirectory(int nativeSystemFolder, char (&directory)[MAX_PATH], const InstallLog& log)
{
    char windows[MAX_PATH];
    UINT length = GetSystemWindowsDirectoryA(windows, MAX_PATH);
    if (length == 0)
    {
        LogFailure(log, "GetSystemWindowsDirectory", GetLastError());
        return false;
    }
    if (length >= MAX_PATH || !AppendSeparator(windows, MAX_PATH))
    {
        LogLine(log, "finding the registration tool failed (Windows directory too long)");
        return false;
    }

    char systemFolder[MAX_PATH] = {};
    int csidl = nativeSystemFolder ? CSIDL_SYSTEM : CSIDL_SYSTEMX86;
    if (!SHGetSpecialFolderPathA(nullptr, systemFolder, csidl, FALSE))
    {
        LogFailure(log,
                   nativeSystemFolder ? "SHGetSpecialFolderPath(CSIDL_SYSTEM)"
                                      : "SHGetSpecialFolderPath(CSIDL_SYSTEMX86)",
                   GetLastError());
        return false;
    }
    RemoveOneTrailingSeparator(systemFolder);

    char name[256];
    if (!FolderBaseName(systemFolder, name, sizeof name) || !Format(directory, "%s%s\\", windows, name))
    {
        LogLine(log, "finding the registration tool failed (no usable system folder): %s", systemFolder);
        return false;
    }
    return true;
}

int RunRegistrationTool(const char* dllPath, int nativeSystemFolder, int unregister, const InstallLog& log)
{
    // No file name holds a double quote; one here would end the quoted argument and hand the rest
    // of the path to the tool as options.
    if (!dllPath || std::strchr(dllPath, '"'))
    {
        LogRejected(log, "DLL path", dllPath ? "holds a double quote" : "null pointer", dllPath);
        return kToolNotRun;
    }

    char directory[MAX_PATH];
    if (!ToolDirectory(nativeSystemFolder, directory, log)) return kToolNotRun;
    char tool[MAX_PATH];
    char commandLine[1024];
    if (!Format(tool, "%s%s", directory, kToolName) ||
        !Format(commandLine, unregister ? kUnregisterFormat : kRegisterFormat, tool, dllPath))
    {
        LogRejected(log, "DLL path", "too long", dllPath);
        return kToolNotRun;
    }

    STARTUPINFOA startup = {};
    static_assert(sizeof(startup) == 68, "the start-up record of a 32-bit process");
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION started = {};
    // The tool by its full path: with no application name, a Windows directory with a blank would
    // have the system try C:\Program.exe and the like before the tool.
    if (!CreateProcessA(tool, commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, directory,
                        &startup, &started))
    {
        LogFailure(log, "CreateProcess", GetLastError(), tool);
        return kToolNotRun;
    }
    KernelHandle process(started.hProcess);
    CloseHandle(started.hThread);

    WaitForSingleObject(process.get(), INFINITE);
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.get(), &exitCode))
    {
        LogFailure(log, "GetExitCodeProcess", GetLastError(), tool);
        return kToolNotRun;
    }
    if (exitCode) LogLine(log, "%s failed, exit code = %lu: %s", kToolName, exitCode, dllPath);
    return static_cast<int>(exitCode);
}

// directory + file name in path[MAX_PATH]; false when it does not fit.
bool AddinPath(const char* directory, const char* fileName, char (&path)[MAX_PATH])
{
    return Format(path, "%s%s", directory, fileName);
}

// One add-in of the directory through the tool of the chosen system folder.
UINT RegisterAddin(const InstallLog& log, const char* directory, const char* fileName, int nativeSystemFolder,
                   int unregister)
{
    char path[MAX_PATH] = {};
    // An add-in path that does not fit names no file that the tool could load.
    if (!AddinPath(directory, fileName, path))
    {
        LogLine(log, "add-in path too long: %s%s", directory, fileName);
        return ERROR_FILENAME_EXCED_RANGE;
    }
    if (!IsFilePath(path))
    {
        LogLine(log, "add-in not found: %s", path);
        return ERROR_FILE_NOT_FOUND;
    }
    // The tool's own failure, or the step that kept it from running, is the worker's line.
    return static_cast<UINT>(GuardExport(
        kToolNotRun, [&] { return RunRegistrationTool(path, nativeSystemFolder, unregister, log); }));
}

UINT HandleAddins(const InstallLog& log, int unregister)
{
    PropertyValue directory;
    if (UINT read = ReadProperty(log, kCustomActionData, directory)) return read;
    RemoveOneTrailingSeparator(directory.data());

    if (UINT result = RegisterAddin(log, directory.c_str(), kAddin32, 0, unregister)) return result;

    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64))
    {
        LogFailure(log, "IsWow64Process", GetLastError());
        return GetLastError();
    }
    if (!wow64) return ERROR_SUCCESS; // 32-bit Windows: no 64-bit add-in
    return RegisterAddin(log, directory.c_str(), kAddin64, 1, unregister);
}
} // namespace

namespace velmora
{
bool FolderBaseName(const char* folder, char* name, size_t size)
{
    const char* separator = FindLastSeparator(folder);
    const char* element = separator ? separator + 1 : folder;
    if (!*element) return false;
    if (!separator && element[1] == ':' && !element[2]) return false; // a drive has no folder name
    // The extension starts at the last dot of the element (a dot is never a trail byte).
    size_t length = std::strlen(element);
    if (const char* dot = std::strrchr(element, '.')) length = static_cast<size_t>(dot - element);
    // Room for the name, the backslash the caller appends and the terminator.
    if (length == 0 || length + 1 >= size) return false;
    std::memcpy(name, element, length);
    name[length] = '\0';
    return true;
}

} // namespace velmora

VELMORA_EXPORT int WINAPI RegSvrDll(const char* dllPath, int nativeSystemFolder, int unregister)
{
    return GuardExport(kToolNotRun, RunRegistrationTool, dllPath, nativeSystemFolder, unregister,
                       DebugTrace("RegSvrDll"));
}

VELMORA_EXPORT UINT WINAPI RegisterOfficeAddins(MSIHANDLE session)
{
    return RunSessionAction(session, "RegisterOfficeAddins", HandleAddins, 0);
}
VELMORA_EXPORT UINT WINAPI UnregisterOfficeAddins(MSIHANDLE session)
{
    return RunSessionAction(session, "UnregisterOfficeAddins", HandleAddins, 1);
}
