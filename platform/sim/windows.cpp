// Windows: classes, parents and children, client rectangles, messages, the shell's desktop window.
#include "winsim/codepage.h"
#include "winsim/processes.h"

using namespace winsim;

namespace winsim
{
Windows& windows()
{
    return model<Windows>();
}

HWND Windows::add(const std::string& className, HWND parent, RECT client, const std::string& title)
{
    SimWindow w;
    w.hwnd = reinterpret_cast<HWND>(next_);
    next_ += 0x10;
    w.parent = parent;
    w.className = className;
    w.title = title;
    w.client = client;
    w.tid = 0x500 + static_cast<DWORD>(windows.size());
    windows.push_back(w);
    return w.hwnd;
}

SimWindow* Windows::find(HWND hwnd)
{
    for (SimWindow& w : windows)
        if (w.hwnd == hwnd) return &w;
    return nullptr;
}

std::vector<SentMessage> Windows::sentTo(HWND hwnd) const
{
    std::vector<SentMessage> out;
    for (const SentMessage& m : sent)
        if (m.hwnd == hwnd) out.push_back(m);
    return out;
}

void Windows::describe(std::ostream& out) const
{
    for (const SimWindow& w : windows)
        out << "  " << hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(w.hwnd))) << " '" << w.className
            << "' in " << hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(w.parent))) << " client "
            << w.client.right << "x" << w.client.bottom << " pid " << w.pid << "\n";
    out << "  " << sent.size() << " messages sent\n";
}
} // namespace winsim

namespace
{
std::string windowText(HWND hwnd)
{
    if (!hwnd) return "(none)";
    SimWindow* w = windows().find(hwnd);
    return w ? w->className : hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(hwnd)));
}
} // namespace

extern "C" HWND WINAPI FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass,
                                     LPCSTR lpszWindow)
{
    logCall("FindWindowExA",
            {windowText(hWndParent), windowText(hWndChildAfter), text(lpszClass), text(lpszWindow)});
    if (auto e = injected("FindWindowExA"))
    {
        setLastError(*e);
        return nullptr;
    }
    Windows& all = windows();
    if ((hWndParent && !all.find(hWndParent)) || (hWndChildAfter && !all.find(hWndChildAfter)))
    {
        setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    bool past = hWndChildAfter == nullptr;
    for (const SimWindow& w : all.windows)
    {
        if (w.parent != hWndParent) continue;
        if (!past)
        {
            past = w.hwnd == hWndChildAfter;
            continue;
        }
        if (lpszClass && upperAnsi(lpszClass) != upperAnsi(w.className)) continue;
        if (lpszWindow && w.title != lpszWindow) continue;
        return w.hwnd;
    }
    setLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

extern "C" BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect)
{
    logCall("GetClientRect", {windowText(hWnd)});
    if (auto e = injected("GetClientRect"))
    {
        setLastError(*e);
        return FALSE;
    }
    SimWindow* w = windows().find(hWnd);
    if (!w || w->clientRectFails)
    {
        setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!lpRect)
    {
        setLastError(ERROR_NOACCESS);
        return FALSE;
    }
    *lpRect = w->client;
    return TRUE;
}

extern "C" LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    logCall("SendMessageA",
            {windowText(hWnd), hex(Msg), std::to_string(wParam), hex(static_cast<DWORD>(lParam))});
    if (!windows().find(hWnd))
    {
        setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    windows().sent.push_back({hWnd, Msg, wParam, lParam});
    return 0;
}

extern "C" HWND WINAPI GetShellWindow(void)
{
    logCall("GetShellWindow");
    if (auto e = injected("GetShellWindow"))
    {
        setLastError(*e);
        return nullptr;
    }
    return windows().shellWindow;
}

extern "C" DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
    logCall("GetWindowThreadProcessId", {windowText(hWnd)});
    if (auto e = injected("GetWindowThreadProcessId"))
    {
        setLastError(*e);
        return 0;
    }
    SimWindow* w = windows().find(hWnd);
    if (!w)
    {
        setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (lpdwProcessId) *lpdwProcessId = w->pid;
    return w->tid;
}
