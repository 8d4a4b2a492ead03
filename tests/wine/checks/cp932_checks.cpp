// Double-byte characters of the code pages 932, 936, 949 and 950 on Wine's real file system,
// registry, service manager and process list. Run on request only, each suite (Cp932 ... Cp950) in the
// locale from which Wine takes its code page (ctest wine_cp932 ... wine_cp950); the first check makes
// sure of it, so a suite cannot pass in another locale.
//
// The characters are written as their bytes in their code page, from a table that the second check
// validates: each is one character of the ANSI code page and converts back to the same bytes. Those
// with a trail byte 0x5C ('\') or 0x7C ('|') are the ones that a plain byte search takes for a
// separator; outside code page 932 their lead bytes lie outside 932's lead-byte ranges, so a lead-byte
// test that knows only 932 fails there. Code page 949 has no trail byte below 0x41 nor any of
// 0x5B-0x60 and 0x7B-0x7E: the checks that need one say so and are skipped. No trail byte of these code
// pages lies below 0x40, so ';' (dependency lists), '>' (copy entries) and '"' (program paths) after a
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
// The characters of one code page that the checks need, by their trail byte; empty where the code
// page has no such character.
struct CodePage
{
    UINT number;
    std::string hyo, so;                            // trail byte 0x5C
    std::string po, fu;                             // trail byte 0x7C
    std::string a, di;                              // trail bytes 0x41 'A' and 0x61 'a' after one lead byte
    std::string open, close, openBrace, closeBrace; // trail bytes '[' ']' '{' '}'
    std::string leadTrail;                          // a trail byte that is also a lead-byte value
};

const CodePage kCodePages[] = {
    // 表 ソ, ポ 怖, ア ヂ, ー ‐ ＋ ×, ＝
    {932, "\x95\x5C", "\x83\x5C", "\x83\x7C", "\x95\x7C", "\x83\x41", "\x83\x61", "\x81\x5B", "\x81\x5D",
     "\x81\x7B", "\x81\x7D", "\x81\x81"},
    // GBK: ideographs of its fourth region (lead 0xAA-0xFE, trail 0x40-0xA0), and 啊 (B0 A1)
    {936, "\xB0\x5C", "\xC4\x5C", "\xB0\x7C", "\xC4\x7C", "\xB0\x41", "\xB0\x61", "\xB0\x5B", "\xB0\x5D",
     "\xB0\x7B", "\xB0\x7D", "\xB0\xA1"},
    // Unified Hangul: extended syllables after lead 0xB0, and 가 (B0 A1)
    {949, "", "", "", "", "\xB0\x41", "\xB0\x61", "", "", "", "", "\xB0\xA1"},
    // Big5: 功 (A5 5C) and 許 (B3 5C), ideographs after the same leads, and 中 (A4 A4)
    {950, "\xA5\x5C", "\xB3\x5C", "\xA5\x7C", "\xB3\x7C", "\xA4\x41", "\xA4\x61", "\xA4\x5B", "\xA4\x5D",
     "\xA4\x7B", "\xA4\x7D", "\xA4\xA4"},
};

const CodePage& Page(UINT number)
{
    for (const CodePage& page : kCodePages)
        if (page.number == number) return page;
    return kCodePages[0];
}

// Says why a check cannot run in this code page; true when it can.
bool Has(const CodePage& cp, std::initializer_list<const std::string*> characters, const char* what)
{
    for (const std::string* c : characters)
        if (c->empty())
        {
            std::printf("  skipped in code page %u: it has no character with %s\n", cp.number, what);
            return false;
        }
    return true;
}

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

// Each check once for every code page, each in its suite.
#define DOUBLE_BYTE_CHECK_IN(page, name)                                                                     \
    WINE_CHECK_ON_REQUEST(Cp##page, name)                                                                    \
    {                                                                                                        \
        name##_in(Page(page));                                                                               \
    }
#define DOUBLE_BYTE_CHECK(name)                                                                              \
    static void name##_in(const CodePage& cp);                                                               \
    DOUBLE_BYTE_CHECK_IN(932, name)                                                                          \
    DOUBLE_BYTE_CHECK_IN(936, name)                                                                          \
    DOUBLE_BYTE_CHECK_IN(949, name)                                                                          \
    DOUBLE_BYTE_CHECK_IN(950, name)                                                                          \
    static void name##_in(const CodePage& cp)

DOUBLE_BYTE_CHECK(TheAnsiCodePageIsTheSuites)
{
    EXPECT_EQ(cp.number, GetACP());
    EXPECT_TRUE(IsDBCSLeadByte(static_cast<BYTE>(cp.a[0])));
}

// Every character of the table is one character of the code page and converts back to its bytes.
DOUBLE_BYTE_CHECK(TheTableHoldsCharactersOfTheCodePage)
{
    for (const std::string* c : {&cp.hyo, &cp.so, &cp.po, &cp.fu, &cp.a, &cp.di, &cp.open, &cp.close,
                                 &cp.openBrace, &cp.closeBrace, &cp.leadTrail})
    {
        if (c->empty()) continue;
        WCHAR wide[4] = {};
        int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, c->data(), static_cast<int>(c->size()),
                                        wide, 4);
        char back[8] = {};
        BOOL usedDefault = FALSE;
        int bytes = units == 1
                        ? WideCharToMultiByte(CP_ACP, 0, wide, 1, back, sizeof back, nullptr, &usedDefault)
                        : 0;
        EXPECT_TEXT(Hex(*c),
                    Hex(units == 1 && !usedDefault ? std::string(back, bytes) : std::string("(none)")));
        EXPECT_TRUE(IsDBCSLeadByte(static_cast<BYTE>((*c)[0])));
    }
    EXPECT_TRUE(cp.leadTrail.empty() || IsDBCSLeadByte(static_cast<BYTE>(cp.leadTrail[1])));
    EXPECT_TRUE(cp.a != cp.di);
}

// Paths whose last character is 表 or ソ, both ending in the byte 0x5C.
DOUBLE_BYTE_CHECK(PathsEndingInATrailByte5C)
{
    if (!Has(cp, {&cp.hyo, &cp.so}, "the trail byte 0x5C")) return;
    auto append = EXPORT_OF(AppendTrailingSlash);
    auto remove = EXPORT_OF(RemoveTrailingSlash);
    auto directoryExists = EXPORT_OF(DirectoryExists);
    auto fileExists = EXPORT_OF(FileExists);
    if (!append || !remove || !directoryExists || !fileExists) return;
    std::string dir = harness::scratch("cp932-paths");
    std::string directory = dir + "\\" + cp.hyo;
    std::string file = dir + "\\" + cp.so;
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
DOUBLE_BYTE_CHECK(DirectoriesWithTheirParentsEndingInATrailByte5C)
{
    if (!Has(cp, {&cp.hyo, &cp.so}, "the trail byte 0x5C")) return;
    auto createList = EXPORT_OF(ProcessDirectoryCreateList);
    if (!createList) return;
    std::string dir = harness::scratch("cp932-tree");
    std::string outer = dir + "\\" + cp.hyo;
    std::string inner = outer + "\\" + cp.so;
    EXPECT_TRUE(createList((inner + "\\" + cp.hyo).c_str()));
    EXPECT_TEXT(Names({cp.hyo}), Names(Children(dir)));
    EXPECT_TEXT(Names({cp.so}), Names(Children(outer)));
    EXPECT_TEXT(Names({cp.hyo}), Names(Children(inner)));
    // Existing levels count as done; a trailing separator after the character is removed, not the trail byte.
    EXPECT_TRUE(createList((inner + "\\").c_str()));
    EXPECT_TEXT(Names({cp.hyo}), Names(Children(dir)));
}

// List entries holding ポ and 怖, whose trail byte is the list separator 0x7C.
DOUBLE_BYTE_CHECK(ListEntriesHoldingATrailByte7C)
{
    if (!Has(cp, {&cp.hyo, &cp.po, &cp.fu}, "the trail bytes 0x5C and 0x7C")) return;
    auto createList = EXPORT_OF(ProcessDirectoryCreateList);
    auto copyList = EXPORT_OF(ProcessFileCopyList);
    if (!createList || !copyList) return;
    std::string dir = harness::scratch("cp932-lists");
    EXPECT_TRUE(createList((dir + "\\" + cp.po + "|" + dir + "\\" + cp.fu + "\\" + cp.po + "x|").c_str()));
    EXPECT_TEXT(Names({cp.po, cp.fu}), Names(Children(dir)));
    EXPECT_TEXT(Names({cp.po + "x"}), Names(Children(dir + "\\" + cp.fu)));

    std::string src = harness::scratch("cp932-lists-src");
    std::string dst = harness::scratch("cp932-lists-dst");
    harness::writeFile(src + "\\" + cp.po + ".txt", "po");
    harness::writeFile(src + "\\" + cp.hyo, "hyo");
    // A target directory ending in 怖, given with its separator; a target file named 表 (not a
    // directory: its last byte is a trail byte); a source named 表 into a default directory that
    // ends in 表 and so needs its separator added.
    std::string fileDir = dst + "\\" + cp.fu + cp.hyo;
    std::string list = src + "\\" + cp.po + ".txt>" + dst + "\\" + cp.fu + "\\ | " + src + "\\" + cp.po +
                       ".txt>" + dst + "\\" + cp.hyo + " |" + src + "\\" + cp.hyo;
    EXPECT_TRUE(copyList(list.c_str(), fileDir.c_str()));
    EXPECT_TEXT("po", harness::readFile(dst + "\\" + cp.fu + "\\" + cp.po + ".txt"));
    EXPECT_TRUE(harness::fileExists(dst + "\\" + cp.hyo));
    EXPECT_TEXT("po", harness::readFile(dst + "\\" + cp.hyo));
    EXPECT_TEXT("hyo", harness::readFile(fileDir + "\\" + cp.hyo));
    EXPECT_TEXT(Names({cp.fu, cp.hyo, cp.fu + cp.hyo}), Names(Children(dst)));
}

// Dependencies on services with double-byte names, read back from what the service manager stored:
// Wine's QueryServiceConfigA returns no dependencies.
DOUBLE_BYTE_CHECK(DependenciesOnDoubleByteServiceNames)
{
    // Any double-byte characters: those with trail bytes 0x5C and 0x7C where the code page has them.
    const std::string c1 = cp.hyo.empty() ? cp.leadTrail : cp.hyo, c2 = cp.po.empty() ? cp.a : cp.po;
    const std::string c3 = cp.so.empty() ? cp.di : cp.so, c4 = cp.fu.empty() ? cp.leadTrail : cp.fu;
    auto create = EXPORT_OF(CreateServiceExt);
    auto change = EXPORT_OF(QVTChangeServiceConfig);
    if (!create || !change) return;
    const std::string first = "Velmora" + c1 + c2;
    const std::string second = "Velmora" + c3 + c4;
    const std::string dependent = "Velmora" + cp.a + "Dep";
    for (const std::string& name : {dependent, first, second})
        RemoveService(name);
    std::string program = TestServiceProgram();
    program.insert(program.begin(), '"');
    program += '"';
    EXPECT_EQ(0, create(first.c_str(), program.c_str(), first.c_str(), "", nullptr, nullptr));
    EXPECT_EQ(0, create(second.c_str(), program.c_str(), second.c_str(), "", nullptr, nullptr));

    std::string both = first + ";" + second;
    EXPECT_EQ(0, create(dependent.c_str(), program.c_str(), "Velmora double-byte dependent", both.c_str(),
                        nullptr, nullptr));
    std::string expected = first + '\0' + second + '\0' + '\0';
    std::string stored = StoredDependencies(dependent);
    // Wine's CreateServiceA converts the first name of the list and stores bytes of no meaning after
    // it, with plain names too: the first name with its NUL is what it keeps of the list. The change
    // below shows the whole list that the library builds.
    std::string firstEntry = first + '\0';
    bool whole = stored == expected;
    if (!whole) std::printf("  Wine's CreateServiceA stored the dependencies as [%s]\n", Hex(stored).c_str());
    EXPECT_TRUE(whole || stored.compare(0, firstEntry.size(), firstEntry) == 0);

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
DOUBLE_BYTE_CHECK(ConfigurationCutsEndInsideACharacter)
{
    const std::string c1 = cp.hyo.empty() ? cp.leadTrail : cp.hyo, c2 = cp.so.empty() ? cp.a : cp.so;
    auto create = EXPORT_OF(CreateServiceExt);
    auto query = EXPORT_OF(QVTQueryServiceConfig);
    if (!create || !query) return;
    const std::string service = "Velmora" + c2 + "Cut";
    RemoveService(service);
    // 258 bytes before 表, whose lead byte is the 259th byte of the path.
    std::string path = "C:\\" + std::string(255, 'a') + c1 + ".exe";
    // 126 bytes before ソ, whose lead byte is the 127th byte of the account.
    std::string account = ".\\" + std::string(124, 'u') + c2 + "x";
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
    std::string shorter = "C:\\" + std::string(254, 'a') + c1 + ".exe";
    std::string shorterAccount = ".\\" + std::string(123, 'u') + c2 + "x";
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
DOUBLE_BYTE_CHECK(ProcessPathsDifferingOnlyInATrailByte)
{
    auto kill = EXPORT_OF(KillProcessesByPath);
    if (!kill) return;
    std::string dir = harness::scratch("cp932-kill") + "\\" + (cp.hyo.empty() ? cp.leadTrail : cp.hyo);
    EXPECT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    std::string a = dir + "\\" + cp.a + ".exe";
    std::string di = dir + "\\" + cp.di + ".exe";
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
DOUBLE_BYTE_CHECK(ProductNameCopiesNeverSplitACharacter)
{
    if (cp.number != 932)
    {
        std::printf("  skipped in code page %u: the version fixtures hold code page 932's bytes\n",
                    cp.number);
        return;
    }
    auto productName = EXPORT_OF(GetFileVersionProductName);
    if (!productName) return;
    const std::string name = cp.hyo + cp.po + cp.so;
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
    EXPECT_TEXT(Hex(cp.hyo + cp.po + '\0' + "ZZZ"), Hex(std::string(buffer, 8)));
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_TRUE(productName(narrow.c_str(), buffer, 5));
    EXPECT_TEXT(Hex(cp.hyo + cp.po + '\0' + "ZZZ"), Hex(std::string(buffer, 8)));
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_FALSE(productName(narrow.c_str(), buffer, 4));
    EXPECT_TEXT(Hex(std::string(sizeof buffer, 'Z')), Hex(std::string(buffer, sizeof buffer)));
}

// Profile names whose characters end in 0x5C and 0x7C, bytes that the name part otherwise leaves out.
DOUBLE_BYTE_CHECK(NetupdateDoubleByteProfileNames)
{
    if (!Has(cp, {&cp.hyo, &cp.so, &cp.po, &cp.fu, &cp.open}, "the trail bytes 0x5C, 0x7C and brackets"))
        return;
    auto prepare = EXPORT_OF(PrepareNetupdate);
    if (!prepare) return;
    std::string install = harness::scratch("cp932-net-install");
    std::string cfg = harness::scratch("cp932-net-cfg");
    std::string first = harness::scratch("cp932-net-" + cp.hyo); // a data directory ending in 表
    std::string second = harness::scratch("cp932-net-" + cp.po); // one ending in ポ
    std::string setup = install + "\\setup.exe";
    harness::writeFile(setup, "setup 6.0");
    std::string id = "WINECP" + std::to_string(cp.number) + "_" + std::to_string(GetCurrentProcessId());
    // "表 ポ/怖" gives the name part "表ポ怖"; "[ソ].ア" gives "ソア"; characters whose trail bytes are
    // brackets and braces, which the name part leaves out as bytes of their own, stay whole.
    const std::string brackets = cp.open + cp.close + cp.openBrace + cp.closeBrace;
    harness::writeFile(install + "\\tavik_versions.ini",
                       "[Settings]\r\nInstallId=" + id + "\r\nProfileCount=2\r\nCfgStorageDir=" + cfg +
                           "\r\n[Profile1]\r\nName=" + cp.hyo + " " + cp.po + "/" + cp.fu +
                           "\r\n[Profile2]\r\nName=[" + cp.so + "]." + cp.a + " " + brackets + "\r\n");
    harness::writeFile(cfg + "\\tavik_" + id + "_" + cp.hyo + cp.po + cp.fu + ".ini",
                       "[Settings]\r\nDataPath=" + first + "\r\n");
    harness::writeFile(cfg + "\\tavik_" + id + "_" + cp.so + cp.a + brackets + ".ini",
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

// A line end after a double-byte character is written as its escape; the character stays whole.
DOUBLE_BYTE_CHECK(LogLineEscapesAfterADoubleByteCharacter)
{
    auto deleteService = EXPORT_OF(DeleteServiceExt);
    if (!deleteService) return;
    std::string logPath = harness::scratch("cp932-log") + "\\session.log";
    EXPECT_EQ(0u, MsiEnableLogA(INSTALLLOGMODE_INFO, logPath.c_str(), 0));
    const std::string name = "VelmoraNoSuch" + cp.a + "\r\n" + cp.leadTrail;
    {
        harness::Session s({{"CustomActionData", name}});
        if (!s.ok()) return;
        EXPECT_EQ(0u, deleteService(s.handle()));
    }
    MsiEnableLogA(0, nullptr, 0);
    std::string log = harness::readFile(logPath);
    const std::string line =
        "deleting the service failed: VelmoraNoSuch" + cp.a + "\\x0D\\x0A" + cp.leadTrail + "\n";
    size_t from = log.rfind("VelmoraNoSuch");
    OK(log.find(line) != std::string::npos, "no such line in the log: %s",
       Hex(from == std::string::npos ? log : log.substr(from)).c_str());
}
