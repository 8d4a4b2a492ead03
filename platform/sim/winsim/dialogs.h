// Message boxes: a queue of scripted answers, and a record of every box shown.
#pragma once
#include "winsim/core.h"

#include <deque>

namespace winsim
{
struct MessageBoxRecord
{
    HWND owner;
    std::string text;    // the bytes as passed
    std::string caption;
    UINT style;
};

class Dialogs : public Model
{
public:
    const char* name() const override { return "dialogs"; }
    void describe(std::ostream& out) const override;
    void leaks(std::vector<std::string>& out) const override;

    // The answers the next boxes get, in order; 0 makes MessageBoxA fail (last error below), as does -1,
    // which is what Wine's gives when it has no display.
    Dialogs& answer(int result) { answers.push_back(result); return *this; }
    std::deque<int> answers;
    DWORD failureError = ERROR_NOT_ENOUGH_MEMORY;
    // A box that was answered sets the last error to 0 when it closes, as Wine's does; Windows makes no
    // promise either way, so the default keeps whatever the caller left.
    bool clearsLastError = false;
    std::vector<MessageBoxRecord> shown;
};
inline Dialogs& dialogs() { return model<Dialogs>(); }
} // namespace winsim
