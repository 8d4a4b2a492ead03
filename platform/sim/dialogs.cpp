// Message boxes with scripted answers.
#include "winsim/dialogs.h"

using namespace winsim;

void winsim::Dialogs::describe(std::ostream& out) const
{
    for (const auto& box : shown) out << "  box '" << box.caption << "': '" << box.text << "' " << hex(box.style) << "\n";
    out << "  " << answers.size() << " scripted answers left\n";
}

void winsim::Dialogs::leaks(std::vector<std::string>& out) const
{
    // An answer the test scripted but no box asked for means the code showed fewer boxes than expected.
    if (!answers.empty()) out.push_back(std::to_string(answers.size()) + " scripted message-box answers not used");
}

extern "C" int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    logCall("MessageBoxA", {hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(hWnd))), text(lpText), text(lpCaption), hex(uType)});
    Dialogs& d = dialogs();
    d.shown.push_back({hWnd, text(lpText), text(lpCaption), uType});
    if (auto e = injected("MessageBoxA"))
    {
        setLastError(*e);
        return 0;
    }
    if (d.answers.empty())
    {
        // A box nobody scripted would wait for a user forever: fail loudly instead.
        d.shown.back().text += " [unscripted]";
        setLastError(ERROR_CANCELLED);
        return 0;
    }
    int answer = d.answers.front();
    d.answers.pop_front();
    if (answer <= 0) setLastError(d.failureError);
    else if (d.clearsLastError) setLastError(ERROR_SUCCESS);
    return answer;
}
