// Windows of the desktop and clipboard-format registration (user32).
#include "winsim/desktop.h"

#include "winsim/codepage.h"

using namespace winsim;

namespace
{
std::string window(HWND h)
{
    return hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(h)));
}
} // namespace

HWND winsim::Desktop::createWindow()
{
    HWND h = reinterpret_cast<HWND>(nextWindow_);
    nextWindow_ += 0x10;
    windows.insert(h);
    return h;
}

UINT winsim::Desktop::clipboardFormat(const std::string& formatName)
{
    std::string key = upperAnsi(formatName);
    auto it = formats_.find(key);
    if (it != formats_.end()) return it->second;
    // Registered formats are atoms in 0xC000..0xFFFF.
    UINT format = 0xC0F0 + static_cast<UINT>(formats_.size());
    formats_[key] = format;
    return format;
}

void winsim::Desktop::describe(std::ostream& out) const
{
    out << "  windows:";
    for (HWND h : windows)
        out << " " << window(h);
    out << "\n  active " << window(active) << ", foreground " << window(foreground) << "\n";
    for (const auto& [n, f] : formats_)
        out << "  clipboard format " << n << " = " << hex(f) << "\n";
}

extern "C" BOOL WINAPI IsWindow(HWND hWnd)
{
    logCall("IsWindow", {window(hWnd)});
    return desktop().windows.count(hWnd) ? TRUE : FALSE;
}

extern "C" HWND WINAPI GetActiveWindow(void)
{
    logCall("GetActiveWindow");
    return desktop().active;
}

extern "C" HWND WINAPI GetForegroundWindow(void)
{
    logCall("GetForegroundWindow");
    return desktop().foreground;
}

extern "C" UINT WINAPI RegisterClipboardFormatA(LPCSTR lpszFormat)
{
    logCall("RegisterClipboardFormatA", {text(lpszFormat)});
    if (auto e = injected("RegisterClipboardFormatA"))
    {
        setLastError(*e);
        return 0;
    }
    if (!lpszFormat || !*lpszFormat)
    {
        setLastError(ERROR_INVALID_NAME);
        return 0;
    }
    return desktop().clipboardFormat(lpszFormat);
}
