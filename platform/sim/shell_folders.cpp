// SHGetSpecialFolderPathA over a settable table of folders.
#include "winsim/shell_folders.h"

#include "winsim/files.h"
#include "winsim/system.h"

#include <shlobj.h>

#include <cstring>

using namespace winsim;

namespace winsim
{
// Fills in the default folders. The Windows directory is read once, here, so changing it later
// does not move the two system folders; use set() for that.
ShellFolders::ShellFolders()
{
    folders[CSIDL_COMMON_APPDATA] = "C:\\ProgramData";
    folders[CSIDL_SYSTEM] = sys().windowsDirectory + "\\System32";
    folders[CSIDL_SYSTEMX86] = sys().windowsDirectory + "\\System32";
}

ShellFolders& ShellFolders::set(int csidl, const std::string& path)
{
    folders[csidl] = path;
    return *this;
}

ShellFolders& ShellFolders::fail(int csidl, DWORD error)
{
    // A failure takes precedence over the folder and stays in force: a later set() for the same id
    // does not clear it.
    failures[csidl] = error;
    return *this;
}

void ShellFolders::describe(std::ostream& out) const
{
    // Walks the folders, so a failure registered for an id without a folder is not printed.
    for (const auto& [csidl, path] : folders)
    {
        out << "  folder " << hex(static_cast<DWORD>(csidl)) << " = " << path;
        auto f = failures.find(csidl);
        if (f != failures.end()) out << " (fails with " << f->second << ")";
        out << "\n";
    }
}

ShellFolders& shellFolders() { return model<ShellFolders>(); }
} // namespace winsim

extern "C" BOOL WINAPI SHGetSpecialFolderPathA(HWND hwnd, LPSTR pszPath, int csidl, BOOL fCreate)
{
    logCall("SHGetSpecialFolderPathA", {hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(hwnd))),
                                        hex(static_cast<DWORD>(csidl)), fCreate ? "TRUE" : "FALSE"});
    if (auto e = injected("SHGetSpecialFolderPathA"))
    {
        setLastError(*e);
        return FALSE;
    }
    ShellFolders& sf = shellFolders();
    // Checked before the folder table, so an id with no folder can be given its own error.
    auto failure = sf.failures.find(csidl);
    if (failure != sf.failures.end())
    {
        setLastError(failure->second);
        return FALSE;
    }
    auto folder = sf.folders.find(csidl);
    if (folder == sf.folders.end())
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!pszPath)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The caller's buffer holds MAX_PATH characters; a longer folder would not be handed out.
    const std::string& path = folder->second;
    // MAX_PATH is 260 and includes the NUL, so the longest path handed out has 259 characters.
    if (path.size() >= MAX_PATH)
    {
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // A missing directory is added only on request. Without fCreate the path is returned whether
    // or not it exists.
    if (fCreate && !fs().isDirectory(path)) fs().addDirectory(path);
    std::memcpy(pszPath, path.c_str(), path.size() + 1);
    return TRUE;
}
