// The installed-state checks: product name of a program file, main program and add-in presence.
#include "sim_test.h"

#include <velmora.h>
#include <winsim/files.h>
#include <winsim/msi.h>

#include <string>

namespace
{
using InstalledChecksTest = SimTest;

// The install directories in the tests below are written out as literals, so moving this program
// means changing the INSTALL_DIR values with it.
constexpr char kProgram[] = "C:\\Prog\\Tavik.exe";

// The translation entry and the string table carry the same language and code page pair. A name
// filed under a pair that the translation list doesn't start with reads as no name, as the
// second.exe case shows.
winsim::VersionInfo NamedVersion(const std::string& name)
{
    return winsim::VersionInfo().translation(0x0407, 0x04b0).string(0x0407, 0x04b0, "ProductName", name);
}

// Each file gets a different kind of version data, and its path goes to the action as
// CustomActionData. The action must succeed for all of them: a name that can't be had is answered
// with the text "0" in the property, not with an error code.
TEST_F(InstalledChecksTest, ProductNameOrZero)
{
    auto& fs = winsim::fs();
    fs.addFile("C:\\Prog\\named.exe").setVersionInfo("C:\\Prog\\named.exe", NamedVersion("TaVik Praxis"));
    // 255 letters and the terminator fill 256 bytes exactly, so this is the longest name that is
    // still reported. The next file has one letter more, needs 257 bytes and gives "0" instead of
    // a shortened name.
    fs.addFile("C:\\Prog\\longest.exe")
        .setVersionInfo("C:\\Prog\\longest.exe", NamedVersion(std::string(255, 'n')));
    fs.addFile("C:\\Prog\\toolong.exe")
        .setVersionInfo("C:\\Prog\\toolong.exe", NamedVersion(std::string(256, 'n')));
    fs.addFile("C:\\Prog\\plain.exe");
    // This version data has no translation entry, so there is no language to look a name up under.
    // The file after it has the entry but no ProductName string. Both end in "0".
    fs.addFile("C:\\Prog\\notable.exe").setVersionInfo("C:\\Prog\\notable.exe", winsim::VersionInfo());
    fs.addFile("C:\\Prog\\noname.exe")
        .setVersionInfo(
            "C:\\Prog\\noname.exe",
            winsim::VersionInfo().translation(0x0407, 0x04b0).string(0x0407, 0x04b0, "FileVersion", "1"));
    // An empty name counts as no name: the property gets "0", not an empty text.
    fs.addFile("C:\\Prog\\empty.exe").setVersionInfo("C:\\Prog\\empty.exe", NamedVersion(""));
    // Lengths reported without the terminator, and no NUL after the value.
    fs.addFile("C:\\Prog\\bare.exe")
        .setVersionInfo("C:\\Prog\\bare.exe", NamedVersion("TaVik").countedWithoutTerminator());
    fs.addFile("C:\\Prog\\bare255.exe")
        .setVersionInfo("C:\\Prog\\bare255.exe",
                        NamedVersion(std::string(255, 'n')).countedWithoutTerminator());
    fs.addFile("C:\\Prog\\bare256.exe")
        .setVersionInfo("C:\\Prog\\bare256.exe",
                        NamedVersion(std::string(256, 'n')).countedWithoutTerminator());
    fs.addFile("C:\\Prog\\bareempty.exe")
        .setVersionInfo("C:\\Prog\\bareempty.exe", NamedVersion("").countedWithoutTerminator());
    // Code page 932 for the whole table; only this name has a byte above 0x7F: 255 letters and a
    // lead byte, counted as 256 bytes. The lead byte becomes the terminator, so the letters fit.
    winsim::setCodePage(932);
    fs.addFile("C:\\Prog\\barelead.exe")
        .setVersionInfo("C:\\Prog\\barelead.exe",
                        NamedVersion(std::string(255, 'n') + "\x83").countedWithoutTerminator());
    // Only the first translation counts.
    fs.addFile("C:\\Prog\\second.exe")
        .setVersionInfo("C:\\Prog\\second.exe", winsim::VersionInfo()
                                                    .translation(0x0409, 0x04e4)
                                                    .translation(0x0407, 0x04b0)
                                                    .string(0x0407, 0x04b0, "ProductName", "Zweite"));
    struct Case
    {
        const char* path;
        std::string written;
    };
    // The last three rows have no program file behind them: a missing file, a directory and an
    // empty path.
    const Case cases[] = {
        {"C:\\Prog\\named.exe", "TaVik Praxis"},
        {"C:\\Prog\\longest.exe", std::string(255, 'n')},
        {"C:\\Prog\\toolong.exe", "0"},
        {"C:\\Prog\\plain.exe", "0"},
        {"C:\\Prog\\notable.exe", "0"},
        {"C:\\Prog\\noname.exe", "0"},
        {"C:\\Prog\\empty.exe", "0"},
        {"C:\\Prog\\bare.exe", "TaVik"},
        {"C:\\Prog\\bare255.exe", std::string(255, 'n')},
        {"C:\\Prog\\bare256.exe", "0"}, // with its terminator it would not fit the 256 bytes
        {"C:\\Prog\\bareempty.exe", "0"},
        {"C:\\Prog\\barelead.exe", std::string(255, 'n')},
        {"C:\\Prog\\second.exe", "0"},
        {"C:\\Prog\\missing.exe", "0"},
        {"C:\\Prog", "0"},
        {"", "0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        MSIHANDLE session = winsim::installer().openSession({{"CustomActionData", c.path}});
        // Clearing after the session is opened leaves only the action's own calls in the record.
        winsim::clearCalls();
        EXPECT_EQ(ERROR_SUCCESS, CheckIfTavikIsInstalled(session));
        // The whole list is compared, so a second property write would fail the case even if the
        // final value were right.
        EXPECT_EQ(
            (std::vector<std::string>{"MsiSetPropertyA(TAVIK_INSTALLED_PRODUCT_NAME, " + c.written + ")"}),
            winsim::callStrings("MsiSetPropertyA"));
    }
}

// Both actions join INSTALL_DIR with a file name and answer with the text "True" or "False". The
// rows vary the trailing separator, the slash and the letter case, none of which may change the
// answer.
TEST_F(InstalledChecksTest, DirectoryChecksLookForTheirFile)
{
    // The directory named like the program tells a check for a file from a check that something of
    // that name exists.
    winsim::fs().addFile(kProgram).addFile("C:\\Prog\\TavikAddin64.dll").addDirectory("C:\\Dir\\Tavik.exe");
    winsim::fs().addFile("C:\\Both\\Tavik.exe").addFile("C:\\Both\\TavikAddin32.dll");
    struct Case
    {
        const char* installDir;
        const char* program;
        const char* addin;
    };
    const Case cases[] = {
        {"C:\\Prog\\", "True", "False"}, // the 64-bit add-in alone does not count
        {"C:\\Prog", "True", "False"},     {"C:\\Prog/", "True", "False"},
        {"c:\\prog\\\\", "True", "False"}, // a doubled separator reads as one
        {"C:\\Dir", "False", "False"},     // Tavik.exe is a directory there
        {"C:\\Both", "True", "True"},      {"C:\\Missing", "False", "False"},
    };
    // One session serves both actions because each writes a property of its own.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.installDir);
        MSIHANDLE session = winsim::installer().openSession({{"INSTALL_DIR", c.installDir}});
        EXPECT_EQ(ERROR_SUCCESS, CheckIfTavikDirExists(session));
        EXPECT_EQ(ERROR_SUCCESS, CheckIfOfficeAddinsAreInstalled(session));
        EXPECT_EQ(c.program, winsim::installer().property(session, "TAVIK_DIR_EXISTS"));
        EXPECT_EQ(c.addin, winsim::installer().property(session, "TAVIK_OFFICE_ADDINS_INSTALLED"));
    }
}

// With an empty directory the joined path is "\Tavik.exe", which has a root but no drive. Windows
// resolves such a path against the current drive, so the file at the root of C: is found.
TEST_F(InstalledChecksTest, EmptyInstallDirTestsTheRootOfTheCurrentDrive)
{
    winsim::fs().addFile("C:\\Tavik.exe");
    MSIHANDLE session = winsim::installer().openSession({{"INSTALL_DIR", ""}});
    winsim::clearCalls();
    EXPECT_EQ(ERROR_SUCCESS, CheckIfTavikDirExists(session));
    // The exact path is compared because the answer "True" alone would not show how the path was
    // joined.
    EXPECT_EQ((std::vector<std::string>{"GetFileAttributesA(\\Tavik.exe)"}),
              winsim::callStrings("GetFileAttributesA"));
    EXPECT_EQ("True", winsim::installer().property(session, "TAVIK_DIR_EXISTS"));
}

TEST_F(InstalledChecksTest, JoinedPathThatDoesNotFitAnswersFalse)
{
    // 248 + "\Tavik.exe" (10) = 258 characters fits; one more directory character would make 260.
    std::string fits = "C:\\" + std::string(245, 'd');
    // 250 directory characters and the 10 of "\Tavik.exe" make 260, which leaves no place for a
    // terminator within 260. With the separator added below, the property is 251 characters long
    // and still fits the 256 asked for when it is read, so it is the join that fails.
    std::string tooLong = fits + "dd";
    winsim::fs().addFile(fits + "\\Tavik.exe");
    for (const auto& [dir, expected] : {std::pair{fits, "True"}, std::pair{tooLong, "False"}})
    {
        SCOPED_TRACE(dir.size());
        MSIHANDLE session = winsim::installer().openSession({{"INSTALL_DIR", dir + "\\"}});
        // A path that can't be built is an answer, not an error: the action succeeds and the
        // property says "False".
        EXPECT_EQ(ERROR_SUCCESS, CheckIfTavikDirExists(session));
        EXPECT_EQ(expected, winsim::installer().property(session, "TAVIK_DIR_EXISTS"));
    }
}

// The three actions share one contract for failures, so they run through the same steps.
TEST_F(InstalledChecksTest, SessionAndPropertyFailures)
{
    using Action = UINT(WINAPI*)(MSIHANDLE);
    const std::pair<const char*, Action> actions[] = {
        {"CheckIfTavikIsInstalled", CheckIfTavikIsInstalled},
        {"CheckIfTavikDirExists", CheckIfTavikDirExists},
        {"CheckIfOfficeAddinsAreInstalled", CheckIfOfficeAddinsAreInstalled}};
    winsim::fs().addFile(kProgram);
    for (const auto& [name, action] : actions)
    {
        SCOPED_TRACE(name);
        winsim::clearCalls();
        EXPECT_EQ(ERROR_INVALID_HANDLE, action(0));
        // A zero handle is refused before any system call is made.
        EXPECT_TRUE(winsim::calls().empty());

        // The session holds both properties since the actions don't all read the same one.
        MSIHANDLE session =
            winsim::installer().openSession({{"INSTALL_DIR", "C:\\Prog"}, {"CustomActionData", kProgram}});
        {
            // The inner block ends this fault's lifetime before the next fault is set up. A failed
            // read must come back as the action's result and leave the answer property unwritten.
            auto fault = winsim::failNext("MsiGetPropertyA", ERROR_BAD_CONFIGURATION);
            EXPECT_EQ(ERROR_BAD_CONFIGURATION, action(session));
            EXPECT_EQ(0u, winsim::callCount("MsiSetPropertyA"));
        }
        // The read works this time, so the code returned is that of the failed write.
        auto fault = winsim::failNext("MsiSetPropertyA", ERROR_FUNCTION_FAILED);
        EXPECT_EQ(ERROR_FUNCTION_FAILED, action(session));
    }
}

// The session has no properties and the results are ignored, because only the names and sizes
// asked for matter here. Each action makes exactly one read.
TEST_F(InstalledChecksTest, EachActionReadsItsOwnProperty)
{
    MSIHANDLE session = winsim::installer().openSession();
    CheckIfTavikIsInstalled(session);
    CheckIfTavikDirExists(session);
    CheckIfOfficeAddinsAreInstalled(session);
    EXPECT_EQ(
        (std::vector<std::string>{"MsiGetPropertyA(CustomActionData, 256)",
                                  "MsiGetPropertyA(INSTALL_DIR, 256)", "MsiGetPropertyA(INSTALL_DIR, 256)"}),
        winsim::callStrings("MsiGetPropertyA"));
}
} // namespace
