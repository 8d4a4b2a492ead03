// The shell's special folders: a path per CSIDL, each able to fail with a given last error.
#pragma once
#include "winsim/core.h"

#include <map>

namespace winsim
{
class ShellFolders : public Model
{
public:
    ShellFolders();
    const char* name() const override { return "shell folders"; }
    void describe(std::ostream& out) const override;

    ShellFolders& set(int csidl, const std::string& path);
    ShellFolders& fail(int csidl, DWORD error); // SHGetSpecialFolderPathA then fails with `error`

    std::map<int, std::string> folders; // CSIDL -> path; a CSIDL not listed is unknown
    std::map<int, DWORD> failures;
};
ShellFolders& shellFolders();
} // namespace winsim
