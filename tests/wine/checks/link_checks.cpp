// Elevated writes and links: a Unix symbolic link in the prefix's drive, made by links.sh before the
// run, because Wine 8 cannot make a Windows link (its CreateSymbolicLinkA reports success and makes
// nothing). Wine reports a link to a directory as FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT,
// a link to a file as a plain file and a dangling one as missing: only the folder link can be shown
// here; the file links are tested on the simulation.
#include "../wine_helpers.h"

#include <cstdio>
#include <string>

namespace
{
// What links.sh lays out below C:\velmora-links.
constexpr char kRoot[] = "C:\\velmora-links";
const std::string kData = std::string(kRoot) + "\\data";              // a profile's data directory
const std::string kLinkedFolder = kData + "\\webupdate";              // -> ..\elsewhere
const std::string kElsewhere = std::string(kRoot) + "\\elsewhere";    // where the link leads
const std::string kFileLink = std::string(kRoot) + "\\file-link.ini"; // -> victim.ini
} // namespace

WINE_CHECK_ON_REQUEST(Links, WebupdateFolderLinkIsNotWrittenThrough)
{
    auto prepare = EXPORT_OF(PrepareNetupdate);
    if (!prepare) return;
    if (!PRECONDITION_EQ(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT,
                         GetFileAttributesA(kLinkedFolder.c_str())))
        return;
    PRECONDITION(!harness::fileExists(kElsewhere + "\\webupdate.cfg"));

    std::string install = harness::scratch("links-install");
    std::string cfg = harness::scratch("links-cfg");
    std::string setup = install + "\\setup-source.exe";
    harness::writeFile(setup, "setup 5.2.1");
    const std::string id = "WINELINK_" + std::to_string(GetCurrentProcessId());
    harness::writeFile(install + "\\tavik_versions.ini",
                       "[Settings]\r\nInstallId=" + id + "\r\nCfgStorageDir=" + cfg + "\r\n");
    harness::writeFile(cfg + "\\tavik_" + id + "_DefaultProfile.ini",
                       "[Settings]\r\nDataPath=" + kData + "\r\n");

    std::string logPath = harness::scratch("links-log") + "\\session.log";
    EXPECT_EQ(0u, MsiEnableLogA(INSTALLLOGMODE_INFO, logPath.c_str(), 0));
    {
        harness::Session s({{"INSTALL_DIR", install},
                            {"AI_SETUPEXEPATH", setup},
                            {"TAVIK_VERSION", "5.2.1"},
                            {"INSTALL_FILENAME", "TavikSetup_5.2.1.exe"}});
        if (!s.ok()) return;
        EXPECT_EQ(ERROR_CANNOT_MAKE, prepare(s.handle()));
        EXPECT_TEXT("8_FinishedPrep_FailedProfiles: 1 of 1.", s.get("NETUPDEBUG"));
    }
    MsiEnableLogA(0, nullptr, 0);
    EXPECT_FALSE(harness::fileExists(kElsewhere + "\\webupdate.cfg"));
    EXPECT_FALSE(harness::fileExists(kElsewhere + "\\TavikSetup_5.2.1.exe"));
    std::string log = harness::readFile(logPath);
    const std::string line =
        "Velmora: PrepareNetupdate: write refused (a link or junction): " + kLinkedFolder;
    OK(log.find(line) != std::string::npos, "no line '%s' in the log:\n%s", line.c_str(), log.c_str());
}

// What Wine shows of a link to a file, which the library can refuse only where the system reports it.
WINE_CHECK_ON_REQUEST(Links, FileLinkAsWineReportsIt)
{
    PRECONDITION_EQ(FILE_ATTRIBUTE_ARCHIVE, GetFileAttributesA(kFileLink.c_str()));
    harness::skip("Wine 8 reports a Unix link to a file without FILE_ATTRIBUTE_REPARSE_POINT: "
                  "the refusal of a file link is tested on the simulation");
}
