// Top-level windows of the desktop (which exist, which is active, which is in the foreground) and the
// registered clipboard formats.
#pragma once
#include "winsim/core.h"

#include <set>

namespace winsim
{
class Desktop : public Model
{
  public:
    const char* name() const override { return "desktop"; }
    void describe(std::ostream& out) const override;

    HWND createWindow(); // a new window that IsWindow accepts
    void destroyWindow(HWND window) { windows.erase(window); }
    // The format number RegisterClipboardFormatA gives for this name (letter case does not count).
    UINT clipboardFormat(const std::string& formatName);

    std::set<HWND> windows;
    HWND active = nullptr;
    HWND foreground = nullptr;

  private:
    std::map<std::string, UINT> formats_;
    uintptr_t nextWindow_ = 0x00010010;
};
inline Desktop& desktop()
{
    return model<Desktop>();
}
} // namespace winsim
