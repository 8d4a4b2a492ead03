// The path and file helpers on Wine's real file system.
#include "../wine_helpers.h"

#include <cstring>
#include <string>

namespace
{
using AppendFn = void(WINAPI*)(char*, int);
using RemoveFn = void(WINAPI*)(char*);
using ExistsFn = BOOL(WINAPI*)(const char*);
using WindowsDirFn = BOOL(WINAPI*)(char*, int);
using ProductNameFn = BOOL(WINAPI*)(const char*, char*, int);
} // namespace

WINE_CHECK(PathHelpers, TrailingSeparators)
{
    auto append = harness::exportOf<AppendFn>("AppendTrailingSlash");
    auto remove = harness::exportOf<RemoveFn>("RemoveTrailingSlash");
    if (!append || !remove) return;
    char path[16] = "C:\\dir";
    append(path, 7);
    EXPECT_TEXT("C:\\dir", path);
    append(path, 8);
    EXPECT_TEXT("C:\\dir\\", path);
    append(path, 16);
    EXPECT_TEXT("C:\\dir\\", path);
    char doubled[16] = "C:\\dir\\\\";
    remove(doubled);
    EXPECT_TEXT("C:\\dir\\", doubled);
    append(nullptr, 10);
    remove(nullptr);
}

WINE_CHECK(PathHelpers, FilesAndDirectories)
{
    auto fileExists = harness::exportOf<ExistsFn>("FileExists");
    auto directoryExists = harness::exportOf<ExistsFn>("DirectoryExists");
    if (!fileExists || !directoryExists) return;
    std::string dir = harness::scratch("paths");
    std::string file = dir + "\\a.txt";
    harness::writeFile(file, "x");
    EXPECT_TRUE(fileExists(file.c_str()));
    EXPECT_FALSE(fileExists(dir.c_str()));
    EXPECT_TRUE(directoryExists(dir.c_str()));
    EXPECT_TRUE(directoryExists((dir + "\\").c_str()));
    EXPECT_TRUE(directoryExists((dir + "/").c_str()));
    EXPECT_FALSE(directoryExists(file.c_str()));
    EXPECT_FALSE(fileExists((dir + "\\missing.txt").c_str()));
    EXPECT_FALSE(directoryExists((dir + "\\missing").c_str()));
    EXPECT_FALSE(fileExists(nullptr));
    EXPECT_FALSE(directoryExists(nullptr));
    std::string longPath(300, 'a');
    EXPECT_FALSE(directoryExists(longPath.c_str()));
}

WINE_CHECK(PathHelpers, SystemFolderAsThisProcessSeesIt)
{
    auto fileExists = harness::exportOf<ExistsFn>("FileExists");
    auto directoryExists = harness::exportOf<ExistsFn>("DirectoryExists");
    if (!fileExists || !directoryExists) return;
    char windows[MAX_PATH];
    GetSystemWindowsDirectoryA(windows, MAX_PATH);
    std::string system32 = std::string(windows) + "\\System32\\";
    std::string sysnative = std::string(windows) + "\\Sysnative\\";
    if (!wine::RunsUnderWow64())
    {
        // 32-bit Windows: System32 is what it says, and there is no Sysnative.
        harness::writeFile(system32 + "velmora_only.txt", "x");
        EXPECT_TRUE(fileExists((system32 + "velmora_only.txt").c_str()));
        EXPECT_FALSE(directoryExists(sysnative.c_str()));
        DeleteFileA((system32 + "velmora_only.txt").c_str());
        return;
    }
    // Under WOW64 a System32 path reaches SysWOW64; Sysnative names the native System32.
    std::string syswow64 = std::string(windows) + "\\SysWOW64\\";
    harness::writeFile(syswow64 + "velmora_only32.txt", "x");
    harness::writeFile(sysnative + "velmora_only64.txt", "x");
    EXPECT_TRUE(fileExists((system32 + "velmora_only32.txt").c_str()));
    EXPECT_FALSE(fileExists((system32 + "velmora_only64.txt").c_str()));
    EXPECT_TRUE(fileExists((sysnative + "velmora_only64.txt").c_str()));
    EXPECT_TRUE(directoryExists(sysnative.c_str()));
    DeleteFileA((syswow64 + "velmora_only32.txt").c_str());
    DeleteFileA((sysnative + "velmora_only64.txt").c_str());
}

WINE_CHECK(PathHelpers, WindowsDirectory)
{
    auto windowsDir = harness::exportOf<WindowsDirFn>("GetWindowsSystemDirectory");
    if (!windowsDir) return;
    char expected[MAX_PATH];
    UINT length = GetSystemWindowsDirectoryA(expected, MAX_PATH);
    char buffer[MAX_PATH];
    EXPECT_TRUE(windowsDir(buffer, MAX_PATH));
    EXPECT_TEXT(std::string(expected), std::string(buffer));
    EXPECT_TRUE(windowsDir(buffer, static_cast<int>(length) + 1));
    EXPECT_FALSE(windowsDir(buffer, static_cast<int>(length)));
}

WINE_CHECK(PathHelpers, ProductNameOfTheFirstTranslation)
{
    auto productName = harness::exportOf<ProductNameFn>("GetFileVersionProductName");
    if (!productName) return;
    std::string versioned = harness::programDirectory() + "\\versioned.dll";
    char buffer[64];
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_TRUE(productName(versioned.c_str(), buffer, sizeof buffer));
    EXPECT_TEXT("TaVik Testprodukt", std::string(buffer));

    // Too small a buffer leaves it untouched.
    char small[8];
    std::memset(small, 'X', sizeof small);
    EXPECT_FALSE(productName(versioned.c_str(), small, sizeof small));
    EXPECT_EQ(0, std::memcmp(small, "XXXXXXXX", 8));

    // A file without version information.
    std::string plain = harness::scratch("version") + "\\plain.txt";
    harness::writeFile(plain, "no resources");
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_FALSE(productName(plain.c_str(), buffer, sizeof buffer));
    EXPECT_EQ('X', buffer[0]);
}

WINE_CHECK(Framework, AbortInstallationAlwaysFails)
{
    using AbortFn = UINT(WINAPI*)(MSIHANDLE);
    auto abort = harness::exportOf<AbortFn>("AbortInstallation");
    if (!abort) return;
    EXPECT_EQ(1, abort(0));
    harness::Session session;
    EXPECT_EQ(1, abort(session.handle()));
}
