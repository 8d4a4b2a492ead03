// A thread of the test program that finds the library's message boxes by their caption and presses
// their buttons, as a user would, recording what each box showed.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace harness
{

// Answers the boxes with the given caption with the given buttons, in order. A box beyond those gets
// No (OK when it has no No button), so that a step that keeps failing ends the action (and fails the
// check on the count) instead of hanging the run.
class BoxAnswerer
{
  public:
    struct Seen
    {
        std::string text;
        bool yesAndNoOnly = false;
        bool okOnly = false;
        bool noOwner = false;
    };

    // `beforeAnswer` runs on the answering thread while the box is open, before its button is pressed.
    BoxAnswerer(std::string caption, std::vector<int> buttons, std::function<void()> beforeAnswer = {})
        : caption_(std::move(caption)), buttons_(std::move(buttons)), beforeAnswer_(std::move(beforeAnswer))
    {
        thread_ = CreateThread(nullptr, 0, &BoxAnswerer::run, this, 0, nullptr);
    }
    ~BoxAnswerer() { seen(); }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    // Call after the action has returned: no box comes any more. What the boxes showed, in order.
    const std::vector<Seen>& seen()
    {
        stop_ = true;
        if (thread_)
        {
            WaitForSingleObject(thread_, 30000);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
        return seen_;
    }

  private:
    static DWORD WINAPI run(void* self) { return static_cast<BoxAnswerer*>(self)->answerAll(); }

    DWORD answerAll()
    {
        for (;;)
        {
            HWND box = FindWindowA("#32770", caption_.c_str());
            if (!box || !IsWindowVisible(box))
            {
                if (stop_) return 0;
                Sleep(50);
                continue;
            }
            seen_.push_back(inspect(box));
            bool scripted = seen_.size() <= buttons_.size();
            int button = scripted ? buttons_[seen_.size() - 1] : GetDlgItem(box, IDNO) ? IDNO : IDOK;
            if (scripted && beforeAnswer_) beforeAnswer_();
            // Without a window manager a box takes a moment to close; the click is sent again if it is lost.
            auto click = [&]
            {
                PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
                return GetTickCount();
            };
            for (DWORD sent = click(); IsWindow(box); Sleep(20))
                if (GetTickCount() - sent >= 3000) sent = click();
        }
    }

    static Seen inspect(HWND box)
    {
        Seen s;
        char text[1024] = "";
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text); // the message box's text control
        // Wine's box shows each line feed as CR LF; the bytes the library passed are checked on the
        // simulation.
        for (char c : std::string(text))
            if (c != '\r') s.text += c;
        bool yes = GetDlgItem(box, IDYES), no = GetDlgItem(box, IDNO), ok = GetDlgItem(box, IDOK),
             cancel = GetDlgItem(box, IDCANCEL);
        s.yesAndNoOnly = yes && no && !ok && !cancel;
        s.okOnly = ok && !yes && !no && !cancel;
        s.noOwner = GetWindow(box, GW_OWNER) == nullptr;
        return s;
    }

    std::string caption_;
    std::vector<int> buttons_;
    std::function<void()> beforeAnswer_;
    std::vector<Seen> seen_;
    HANDLE thread_ = nullptr;
    volatile bool stop_ = false;
};

} // namespace harness
