// The versions file and the installation id on Wine's real file system, INI functions and installer.
#include "../harness.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{
using InitFn = int(WINAPI*)(const char*, int);
using SessionFn = UINT(WINAPI*)(MSIHANDLE);

// The id form: the computer name, '_', eight digits, '_', nine digits.
bool HasIdForm(const std::string& id, const std::string& computerName)
{
    std::string prefix = computerName + "_";
    if (id.size() != prefix.size() + 18 || id.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < id.size(); ++i)
    {
        bool separator = i == prefix.size() + 8;
        if (separator ? id[i] != '_' : !std::isdigit(static_cast<unsigned char>(id[i]))) return false;
    }
    return true;
}

std::string ComputerName()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size)) return "LOCAL";
    CharUpperA(name);
    return name;
}

std::string Settings(const std::string& file, const char* key)
{
    char value[256];
    GetPrivateProfileStringA("Settings", key, "(missing)", value, sizeof value, file.c_str());
    return value;
}

// The UTC date as the id spells it.
std::string UtcDate()
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    char date[16];
    std::snprintf(date, sizeof date, "%04hu%02hu%02hu", now.wYear, now.wMonth, now.wDay);
    return date;
}
} // namespace

WINE_CHECK(InstallationId, NewFileHoldsOneKey)
{
    auto init = harness::exportOf<InitFn>("InitTavikInstallation");
    if (!init) return;
    std::string dir = harness::scratch("id-new");
    std::string before = UtcDate();
    EXPECT_EQ(0, init((dir + "\\").c_str(), 1));
    std::string id = Settings(dir + "\\tavik_versions.ini", "InstallId");
    EXPECT_TRUE(HasIdForm(id, ComputerName()));
    // The date is today's in UTC (or yesterday's, had the check run over midnight).
    std::string date = id.substr(ComputerName().size() + 1, 8);
    EXPECT_TRUE(date == before || date == UtcDate());
    EXPECT_TEXT("[Settings]\r\nInstallId=" + id + "\r\n", harness::readFile(dir + "\\tavik_versions.ini"));
}

WINE_CHECK(InstallationId, PresentIdIsKept)
{
    auto init = harness::exportOf<InitFn>("InitTavikInstallation");
    if (!init) return;
    std::string dir = harness::scratch("id-kept");
    const std::string text = "[Settings]\r\nInstallId=KEEP\r\nInstallName=OLD\r\n";
    harness::writeFile(dir + "\\tavik_versions.ini", text);
    EXPECT_EQ(0, init(dir.c_str(), 1));
    EXPECT_TEXT(text, harness::readFile(dir + "\\tavik_versions.ini"));
}

WINE_CHECK(InstallationId, OlderKeyIsMoved)
{
    auto init = harness::exportOf<InitFn>("InitTavikInstallation");
    if (!init) return;
    std::string dir = harness::scratch("id-moved");
    std::string file = dir + "\\tavik_versions.ini";
    harness::writeFile(file, "[Settings]\r\nProfileCount=2\r\nInstallName=ABC\r\n");
    EXPECT_EQ(0, init((dir + "/").c_str(), 1));
    EXPECT_TEXT("ABC", Settings(file, "InstallId"));
    EXPECT_TEXT("(missing)", Settings(file, "InstallName"));
    EXPECT_TEXT("2", Settings(file, "ProfileCount"));
}

WINE_CHECK(InstallationId, ResultsWithoutWork)
{
    auto init = harness::exportOf<InitFn>("InitTavikInstallation");
    if (!init) return;
    std::string dir = harness::scratch("id-none");
    EXPECT_EQ(1, init(nullptr, 1));
    EXPECT_EQ(1, init(dir.c_str(), 0));
    EXPECT_EQ(2, init((dir + "\\missing").c_str(), 1));
    EXPECT_FALSE(harness::directoryExists(dir + "\\missing"));
    harness::writeFile(dir + "\\plain.txt", "x");
    EXPECT_EQ(2, init((dir + "\\plain.txt").c_str(), 1));
    EXPECT_FALSE(harness::fileExists(dir + "\\tavik_versions.ini"));
}

WINE_CHECK(InstallationId, TooLongDirectory)
{
    auto init = harness::exportOf<InitFn>("InitTavikInstallation");
    if (!init) return;
    std::string dir = harness::scratch("id-long");
    // 241 characters: the directory exists, the versions file's path would not fit in MAX_PATH.
    std::string deep = dir + "\\" + std::string(241 - dir.size() - 1, 'd');
    if (!CreateDirectoryA(deep.c_str(), nullptr))
    {
        harness::skip("Wine cannot create a directory of 241 characters here");
        return;
    }
    EXPECT_EQ(3, init(deep.c_str(), 1));
    EXPECT_EQ(2, init(std::string(300, 'd').c_str(), 1));
}

WINE_CHECK(InstallationId, SessionGetsANewId)
{
    auto generate = harness::exportOf<SessionFn>("GenerateTavikInstallationId");
    if (!generate) return;
    EXPECT_EQ(ERROR_INVALID_HANDLE, generate(0));
    harness::Session session(std::map<std::string, std::string>{{"TAVIK_INSTALL_ID", "BEFORE"}});
    if (!session.ok()) return;
    EXPECT_EQ(0, generate(session.handle()));
    EXPECT_TRUE(HasIdForm(session.get("TAVIK_INSTALL_ID"), ComputerName()));
}

WINE_CHECK(InstallationId, SessionReadsTheStoredId)
{
    auto read = harness::exportOf<SessionFn>("GetInstallIdFromVersionsIni");
    auto init = harness::exportOf<InitFn>("InitTavikInstallation");
    if (!read || !init) return;
    EXPECT_EQ(ERROR_INVALID_HANDLE, read(0));

    std::string dir = harness::scratch("id-read");
    std::string file = dir + "\\tavik_versions.ini";
    const std::string older = "[Settings]\r\nInstallId=\r\nInstallName=OLD\r\n";
    harness::writeFile(file, older);
    {
        harness::Session session({{"INSTALL_DIR", dir + "\\"}, {"TAVIK_INSTALL_ID", "BEFORE"}});
        if (!session.ok()) return;
        EXPECT_EQ(0, read(session.handle()));
        EXPECT_TEXT("OLD", session.get("TAVIK_INSTALL_ID"));
        EXPECT_TEXT(older, harness::readFile(file)); // only read, never moved
    }
    {
        // The id that InitTavikInstallation stored comes back.
        DeleteFileA(file.c_str());
        EXPECT_EQ(0, init(dir.c_str(), 1));
        harness::Session session({{"INSTALL_DIR", dir}});
        if (!session.ok()) return;
        EXPECT_EQ(0, read(session.handle()));
        EXPECT_TEXT(Settings(file, "InstallId"), session.get("TAVIK_INSTALL_ID"));
        EXPECT_TRUE(HasIdForm(session.get("TAVIK_INSTALL_ID"), ComputerName()));
    }
    {
        harness::Session session({{"INSTALL_DIR", dir + "\\missing"}, {"TAVIK_INSTALL_ID", "BEFORE"}});
        if (!session.ok()) return;
        EXPECT_EQ(0, read(session.handle()));
        EXPECT_TEXT("BEFORE", session.get("TAVIK_INSTALL_ID"));
    }
}
