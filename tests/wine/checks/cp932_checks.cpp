// Double-byte characters of code page 932 on Wine's real file system, registry, service manager and
// process list. Run on request only, in the locale ja_JP.UTF-8, from which Wine takes code page 932
// (ctest wine_cp932); the first check makes sure of it, so the suite cannot pass in another locale.
//
// The characters are written as their bytes in code page 932. Those with a trail byte 0x5C ('\') or
// 0x7C ('|') are the ones that a plain byte search takes for a separator. No trail byte of code page
// 932 lies below 0x40, so ';' (dependency lists), '>' (copy entries) and '"' (program paths) after a
// lead byte cannot be written as valid text here: those rules are covered on the host simulation.
#include "../wine_helpers.h"

#include <winsvc.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

using wine::CopySleeper;
using wine::ExitCodeAfterWait;
using wine::IniValue;
using wine::RemoveService;
using wine::StartProgram;
using wine::TestServiceProgram;

namespace
{
const std::string kHyo = "\x95\x5C"; // 表 (U+8868), trail byte 0x5C
const std::string kSo = "\x83\x5C";  // ソ (U+30BD), trail byte 0x5C
const std::string kPo = "\x83\x7C";  // ポ (U+30DD), trail byte 0x7C
const std::string kFu = "\x95\x7C";  // 怖 (U+6016), trail byte 0x7C
const std::string kA = "\x83\x41";   // ア (U+30A2), trail byte 0x41 'A'
const std::string kDi =
    "\x83\x61"; // ヂ (U+30C2), trail byte 0x61 'a': differs from ア only in case of its trail byte

// The names in a directory, "." and ".." left out.
std::set<std::string> Children(const std::string& dir)
{
    std::set<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do
    {
        std::string name = data.cFileName;
        if (name != "." && name != "..") names.insert(name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes)
    {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Names(const std::set<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
    {
        // Appended piece by piece: "[" + a temporary sets off a false -Wrestrict of GCC 12.
        out += '[';
        out += Hex(name);
        out += ']';
    }
    return out;
}

// The service's dependencies as the service manager stored them, as one block with its NULs.
std::string StoredDependencies(const std::string& service)
{
    HKEY key;
    std::string path = "System\\CurrentControlSet\\Services\\" + service;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<no key>";
    char value[512];
    DWORD size = sizeof value;
    DWORD type = 0;
    LONG read =
        RegQueryValueExA(key, "DependOnService", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) return "<no value>";
    if (type != REG_MULTI_SZ) return "<type " + std::to_string(type) + ">";
    return std::string(value, size);
}

} // namespace

WINE_CHECK_ON_REQUEST(Cp932, TheAnsiCodePageIs932)
{
    EXPECT_EQ(932, GetACP());
    EXPECT_TRUE(IsDBCSLeadByte(0x95));
}

// Paths whose last character is 表 or ソ, both ending in the byte 0x5C.
WINE_CHECK_ON_REQUEST(Cp932, PathsEndingInATrailByte5C)
{
    auto append = EXPORT_OF(AppendTrailingSlash);
    auto remove = EXPORT_OF(RemoveTrailingSlash);
    auto directoryExists = EXPORT_OF(DirectoryExists);
    auto fileExists = EXPORT_OF(FileExists);
    if (!append || !remove || !directoryExists || !fileExists) return;
    std::string dir = harness::scratch("cp932-paths");
    std::string directory = dir + "\\" + kHyo;
    std::string file = dir + "\\" + kSo;
    EXPECT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
    harness::writeFile(file, "so");

    char buffer[MAX_PATH];
    std::strcpy(buffer, directory.c_str());
    append(buffer, sizeof buffer);
    EXPECT_TEXT(Hex(directory + "\\"), Hex(buffer));
    // The room check counts bytes: exactly the room for the separator and the terminator.
    std::strcpy(buffer, directory.c_str());
    append(buffer, static_cast<int>(directory.size()) + 2);
    EXPECT_TEXT(Hex(directory + "\\"), Hex(buffer));

    std::strcpy(buffer, directory.c_str());
    remove(buffer);
    EXPECT_TEXT(Hex(directory), Hex(buffer));
    std::strcpy(buffer, (directory + "\\").c_str());
    remove(buffer);
    EXPECT_TEXT(Hex(directory), Hex(buffer));

    EXPECT_TRUE(directoryExists(directory.c_str()));
    EXPECT_TRUE(directoryExists((directory + "\\").c_str()));
    EXPECT_FALSE(directoryExists(file.c_str()));
    EXPECT_TRUE(fileExists(file.c_str()));
    EXPECT_FALSE(fileExists(directory.c_str()));
}

// CreateDirectoryRecursive, reached through the directory list: every level ends in a trail byte 0x5C.
WINE_CHECK_ON_REQUEST(Cp932, DirectoriesWithTheirParentsEndingInATrailByte5C)
{
    auto createList = EXPORT_OF(ProcessDirectoryCreateList);
    if (!createList) return;
    std::string dir = harness::scratch("cp932-tree");
    std::string outer = dir + "\\" + kHyo;
    std::string inner = outer + "\\" + kSo;
    EXPECT_TRUE(createList((inner + "\\" + kHyo).c_str()));
    EXPECT_TEXT(Names({kHyo}), Names(Children(dir)));
    EXPECT_TEXT(Names({kSo}), Names(Children(outer)));
    EXPECT_TEXT(Names({kHyo}), Names(Children(inner)));
    // Existing levels count as done; a trailing separator after the character is removed, not the trail byte.
    EXPECT_TRUE(createList((inner + "\\").c_str()));
    EXPECT_TEXT(Names({kHyo}), Names(Children(dir)));
}

// List entries holding ポ and 怖, whose trail byte is the list separator 0x7C.
WINE_CHECK_ON_REQUEST(Cp932, ListEntriesHoldingATrailByte7C)
{
    auto createList = EXPORT_OF(ProcessDirectoryCreateList);
    auto copyList = EXPORT_OF(ProcessFileCopyList);
    if (!createList || !copyList) return;
    std::string dir = harness::scratch("cp932-lists");
    EXPECT_TRUE(createList((dir + "\\" + kPo + "|" + dir + "\\" + kFu + "\\" + kPo + "x|").c_str()));
    EXPECT_TEXT(Names({kPo, kFu}), Names(Children(dir)));
    EXPECT_TEXT(Names({kPo + "x"}), Names(Children(dir + "\\" + kFu)));

    std::string src = harness::scratch("cp932-lists-src");
    std::string dst = harness::scratch("cp932-lists-dst");
    harness::writeFile(src + "\\" + kPo + ".txt", "po");
    harness::writeFile(src + "\\" + kHyo, "hyo");
    // A target directory ending in 怖, given with its separator; a target file named 表 (not a
    // directory: its last byte is a trail byte); a source named 表 into a default directory that
    // ends in 表 and so needs its separator added.
    std::string fileDir = dst + "\\" + kFu + kHyo;
    std::string list = src + "\\" + kPo + ".txt>" + dst + "\\" + kFu + "\\ | " + src + "\\" + kPo + ".txt>" +
                       dst + "\\" + kHyo + " |" + src + "\\" + kHyo;
    EXPECT_TRUE(copyList(list.c_str(), fileDir.c_str()));
    EXPECT_TEXT("po", harness::readFile(dst + "\\" + kFu + "\\" + kPo + ".txt"));
    EXPECT_TRUE(harness::fileExists(dst + "\\" + kHyo));
    EXPECT_TEXT("po", harness::readFile(dst + "\\" + kHyo));
    EXPECT_TEXT("hyo", harness::readFile(fileDir + "\\" + kHyo));
    EXPECT_TEXT(Names({kFu, kHyo, kFu + kHyo}), Names(Children(dst)));
}

// Dependencies on services with double-byte names, read back from what the service manager stored:
// Wine's QueryServiceConfigA returns no dependencies.
WINE_CHECK_ON_REQUEST(Cp932, DependenciesOnDoubleByteServiceNames)
{
    auto create = EXPORT_OF(CreateServiceExt);
    auto change = EXPORT_OF(QVTChangeServiceConfig);
    if (!create || !change) return;
    const std::string first = "Velmora" + kHyo + kPo; // 表ポ
    const std::string second = "Velmora" + kSo + kFu; // ソ怖
    const std::string dependent = "Velmora" + kA + "Dep";
    for (const std::string& name : {dependent, first, second})
        RemoveService(name);
    std::string program = TestServiceProgram();
    program.insert(program.begin(), '"');
    program += '"';
    EXPECT_EQ(0, create(first.c_str(), program.c_str(), first.c_str(), "", nullptr, nullptr));
    EXPECT_EQ(0, create(second.c_str(), program.c_str(), second.c_str(), "", nullptr, nullptr));

    std::string both = first + ";" + second;
    EXPECT_EQ(0, create(dependent.c_str(), program.c_str(), "Velmora Cp932 Dependent", both.c_str(), nullptr,
                        nullptr));
    std::string expected = first + '\0' + second + '\0' + '\0';
    std::string stored = StoredDependencies(dependent);
    // Wine's CreateServiceA stores a damaged list or none, with plain names too; the change below
    // shows the list that the library builds.
    if (stored != expected)
        std::printf("note: Wine's CreateServiceA stored the dependencies as [%s]\n", Hex(stored).c_str());

    // A trailing ';' adds one more NUL: for the system the list ends there.
    std::string reversed = second + ";" + first + ";";
    QVTServiceConfigChange request = {nullptr, nullptr, nullptr, nullptr, reversed.c_str()};
    EXPECT_TRUE(change(dependent.c_str(), &request));
    stored = StoredDependencies(dependent);
    EXPECT_TEXT(Hex(second + '\0' + first + '\0' + '\0'), Hex(stored));

    for (const std::string& name : {dependent, first, second})
        RemoveService(name);
}

// The program path is cut to 259 bytes and the account to 127: each cut falls on a lead byte here.
WINE_CHECK_ON_REQUEST(Cp932, ConfigurationCutsEndInsideACharacter)
{
    auto create = EXPORT_OF(CreateServiceExt);
    auto query = EXPORT_OF(QVTQueryServiceConfig);
    if (!create || !query) return;
    const std::string service = "Velmora" + kSo + "Cut";
    RemoveService(service);
    // 258 bytes before 表, whose lead byte is the 259th byte of the path.
    std::string path = "C:\\" + std::string(255, 'a') + kHyo + ".exe";
    // 126 bytes before ソ, whose lead byte is the 127th byte of the account.
    std::string account = ".\\" + std::string(124, 'u') + kSo + "x";
    std::string commandLine = "\"" + path + "\" -run";
    EXPECT_EQ(0, create(service.c_str(), commandLine.c_str(), service.c_str(), "", account.c_str(), ""));

    QVTServiceConfig config;
    std::memset(&config, 'Z', sizeof config);
    EXPECT_TRUE(query(service.c_str(), &config));
    EXPECT_TEXT(Hex(path.substr(0, 258)),
                Hex(std::string(config.programPath, strnlen(config.programPath, 260))));
    EXPECT_TEXT(Hex(account.substr(0, 126)),
                Hex(std::string(config.accountName, strnlen(config.accountName, 128))));
    EXPECT_EQ(0, config.isActive);

    // One byte shorter before the character: it fits whole.
    RemoveService(service);
    std::string shorter = "C:\\" + std::string(254, 'a') + kHyo + ".exe";
    std::string shorterAccount = ".\\" + std::string(123, 'u') + kSo + "x";
    commandLine = "\"" + shorter + "\"";
    EXPECT_EQ(0,
              create(service.c_str(), commandLine.c_str(), service.c_str(), "", shorterAccount.c_str(), ""));
    std::memset(&config, 'Z', sizeof config);
    EXPECT_TRUE(query(service.c_str(), &config));
    EXPECT_TEXT(Hex(shorter.substr(0, 259)),
                Hex(std::string(config.programPath, strnlen(config.programPath, 260))));
    EXPECT_TEXT(Hex(shorterAccount.substr(0, 127)),
                Hex(std::string(config.accountName, strnlen(config.accountName, 128))));
    RemoveService(service);
}

// ア and ヂ differ only in their trail bytes 0x41 and 0x61, which a byte-wise comparison without
// regard to case takes for one letter.
WINE_CHECK_ON_REQUEST(Cp932, ProcessPathsDifferingOnlyInATrailByte)
{
    auto kill = EXPORT_OF(KillProcessesByPath);
    if (!kill) return;
    std::string dir = harness::scratch("cp932-kill") + "\\" + kHyo;
    EXPECT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    std::string a = dir + "\\" + kA + ".exe";
    std::string di = dir + "\\" + kDi + ".exe";
    EXPECT_TRUE(CopySleeper(a));
    EXPECT_TRUE(CopySleeper(di));
    HANDLE runningA = StartProgram(a);
    HANDLE runningDi = StartProgram(di);
    EXPECT_TRUE(runningA && runningDi);
    if (!runningA || !runningDi)
    {
        for (HANDLE p : {runningA, runningDi})
        {
            if (!p) continue;
            TerminateProcess(p, 0);
            CloseHandle(p);
        }
        return;
    }
    Sleep(500); // the new processes have their image names by then

    kill(a.c_str(), 0);
    EXPECT_EQ(9, ExitCodeAfterWait(runningA, 5000));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(runningDi, 0));
    kill(di.c_str(), 0);
    EXPECT_EQ(9, ExitCodeAfterWait(runningDi, 5000));

    for (HANDLE p : {runningA, runningDi})
    {
        TerminateProcess(p, 0);
        WaitForSingleObject(p, 5000);
        CloseHandle(p);
    }
}

// The product name "表ポソ" of a code-page-932 version block, copied into buffers that end inside it.
WINE_CHECK_ON_REQUEST(Cp932, ProductNameCopiesNeverSplitACharacter)
{
    auto productName = EXPORT_OF(GetFileVersionProductName);
    if (!productName) return;
    const std::string name = kHyo + kPo + kSo;
    std::string compiled = harness::programDirectory() + "\\cp932_versioned.dll";
    char buffer[16];
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_TRUE(productName(compiled.c_str(), buffer, 7));
    EXPECT_TEXT(Hex(name), Hex(buffer));
    // Six bytes end inside ソ: too small for the reported length, so nothing is written.
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_FALSE(productName(compiled.c_str(), buffer, 6));
    EXPECT_TEXT(Hex(std::string(sizeof buffer, 'Z')), Hex(std::string(buffer, sizeof buffer)));

    // The narrow resource reports 5 bytes without a terminator among them, ending with the lead byte
    // of ソ: that byte becomes NUL and ends the name, so 5 bytes are enough and nothing after the
    // reported length is written.
    std::string narrow = harness::programDirectory() + "\\cp932_ansi_version.dll";
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_TRUE(productName(narrow.c_str(), buffer, sizeof buffer));
    EXPECT_TEXT(Hex(kHyo + kPo + '\0' + "ZZZ"), Hex(std::string(buffer, 8)));
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_TRUE(productName(narrow.c_str(), buffer, 5));
    EXPECT_TEXT(Hex(kHyo + kPo + '\0' + "ZZZ"), Hex(std::string(buffer, 8)));
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_FALSE(productName(narrow.c_str(), buffer, 4));
    EXPECT_TEXT(Hex(std::string(sizeof buffer, 'Z')), Hex(std::string(buffer, sizeof buffer)));
}

// Profile names whose characters end in 0x5C and 0x7C, bytes that the name part otherwise leaves out.
WINE_CHECK_ON_REQUEST(Cp932, NetupdateDoubleByteProfileNames)
{
    auto prepare = EXPORT_OF(PrepareNetupdate);
    if (!prepare) return;
    std::string install = harness::scratch("cp932-net-install");
    std::string cfg = harness::scratch("cp932-net-cfg");
    std::string first = harness::scratch("cp932-net-" + kHyo); // a data directory ending in 表
    std::string second = harness::scratch("cp932-net-" + kPo); // one ending in ポ
    std::string setup = install + "\\setup.exe";
    harness::writeFile(setup, "setup 6.0");
    std::string id = "WINECP932_" + std::to_string(GetCurrentProcessId());
    // "表 ポ/怖" gives the name part "表ポ怖"; "[ソ].ア" gives "ソア".
    harness::writeFile(install + "\\tavik_versions.ini",
                       "[Settings]\r\nInstallId=" + id + "\r\nProfileCount=2\r\nCfgStorageDir=" + cfg +
                           "\r\n[Profile1]\r\nName=" + kHyo + " " + kPo + "/" + kFu +
                           "\r\n[Profile2]\r\nName=[" + kSo + "]." + kA + "\r\n");
    harness::writeFile(cfg + "\\tavik_" + id + "_" + kHyo + kPo + kFu + ".ini",
                       "[Settings]\r\nDataPath=" + first + "\r\n");
    harness::writeFile(cfg + "\\tavik_" + id + "_" + kSo + kA + ".ini",
                       "[Settings]\r\nDataPath=" + second + "\\\r\n");

    harness::Session s({{"INSTALL_DIR", install},
                        {"AI_SETUPEXEPATH", setup},
                        {"TAVIK_VERSION", "6.0"},
                        {"INSTALL_FILENAME", "Setup.exe"}});
    EXPECT_EQ(0, prepare(s.handle()));
    EXPECT_TEXT("8_FinishedPrep_FailedProfiles: 0 of 2.", s.get("NETUPDEBUG"));
    for (const std::string& data : {first, second})
    {
        EXPECT_TEXT(Names({"webupdate"}), Names(Children(data)));
        EXPECT_TEXT("setup 6.0", harness::readFile(data + "\\webupdate\\Setup.exe"));
        EXPECT_TEXT("6.0", IniValue(data + "\\webupdate\\webupdate.cfg", "Versions", "zrk_setup"));
    }
}
