// Short (8.3) aliases of file-system entries, for GetLongPathNameA.
#pragma once
#include "winsim/core.h"

namespace winsim
{
class ShortNames : public Model
{
  public:
    const char* name() const override { return "short names"; }
    void describe(std::ostream& out) const override;

    // `shortPath` is a full path whose last element is the short alias of `longName` in the same
    // directory: add("C:\\PROGRA~1", "Program Files").
    ShortNames& add(const std::string& shortPath, const std::string& longName);
    std::map<std::string, std::string> aliases; // upper-cased short full path -> long element name
};
ShortNames& shortNames();
} // namespace winsim
