// The system's message texts that FormatMessageA finds for error codes and HRESULTs.
#pragma once
#include "winsim/core.h"

namespace winsim
{
class SystemMessages : public Model
{
  public:
    SystemMessages();
    const char* name() const override { return "system messages"; }
    void describe(std::ostream& out) const override;

    // Texts as the system keeps them, with their "\r\n" at the end.
    std::map<DWORD, std::string> texts;
};
inline SystemMessages& systemMessages()
{
    return model<SystemMessages>();
}
} // namespace winsim
