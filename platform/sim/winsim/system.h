// Machine-wide facts: computer name, UTC time, Windows directory.
#pragma once
#include "winsim/core.h"

namespace winsim
{
class System : public Model
{
public:
    const char* name() const override { return "system"; }
    void describe(std::ostream& out) const override;

    std::string computerName = "WS01";
    bool computerNameFails = false; // GetComputerNameA fails with computerNameError
    DWORD computerNameError = ERROR_ACCESS_DENIED;
    SYSTEMTIME utcTime = {2024, 3, 2, 5, 7, 8, 9, 12};
    std::string windowsDirectory = "C:\\Windows";
};
inline System& sys() { return model<System>(); }
} // namespace winsim
