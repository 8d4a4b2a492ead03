// The versions file and the installation id over arbitrary directories, file texts, computer names
// and times: no write past a buffer, results inside their range, and an id in the file whenever
// InitTavikInstallation reports one.
#include "fuzz_common.h"

#include "product/installation_id.h"
#include "product/versions_file.h"

#include <cstring>
#include <winsim/files.h>
#include <winsim/msi.h>
#include <winsim/system.h>

namespace
{
// A NetBIOS-like name: letters, digits and '-', at most 15 characters.
std::string ComputerName(const std::string& raw)
{
    std::string name;
    for (char c : raw)
        if (name.size() < 15 &&
            ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            name += c;
    return name.empty() ? "WS" : name;
}

WORD Word(fuzz::Input& in)
{
    return static_cast<WORD>(in.byte() | (in.byte() << 8));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    uint8_t selector = in.byte();
    fuzz::freshMachine(selector);
    winsim::fs().addDirectory("C:\\a\\b");
    std::string dir = (selector & 2 ? "C:\\a" : "") + in.text();
    std::string fileText = in.text();
    winsim::sys().computerName = ComputerName(in.text());
    winsim::sys().computerNameFails = (selector & 4) != 0;
    winsim::sys().utcTime = {Word(in), Word(in), Word(in), Word(in), Word(in), Word(in), Word(in), Word(in)};

    char path[MAX_PATH];
    if (velmora::BuildVersionsFilePath(dir.c_str(), path))
    {
        size_t length = std::strlen(path);
        if (length >= MAX_PATH || std::strcmp(path + length - 19, "\\tavik_versions.ini") != 0) std::abort();
        // Only beside an existing directory: the set-up helper is not the code under test.
        auto where = winsim::fs().resolve(path);
        if ((selector & 8) && where && winsim::fs().find(where->parentKey))
            winsim::fs().addFile(path, fileText);
    }
    else if (path[0] != '\0')
        std::abort();

    int result = InitTavikInstallation(dir.c_str(), 1);
    if (result < 0 || result > 3) std::abort();
    if (result == 0)
    {
        char id[256];
        if (GetPrivateProfileStringA("Settings", "InstallId", "", id, sizeof id, path) == 0) std::abort();
    }

    MSIHANDLE session = winsim::installer().openSession({{"INSTALL_DIR", dir}});
    if (GetInstallIdFromVersionsIni(session) != ERROR_SUCCESS) std::abort();
    if (result == 0 && winsim::installer().property(session, "TAVIK_INSTALL_ID").empty()) std::abort();
    if (GenerateTavikInstallationId(session) != ERROR_SUCCESS) std::abort();
    fuzz::requireNoLeaks();
    return 0;
}
