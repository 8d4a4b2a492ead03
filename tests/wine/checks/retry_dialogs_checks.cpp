// The retry actions through a real installer session; the question boxes are answered by a thread of this
// program that finds the box and presses its button, as a user would. The harness opens its sessions
// without a user interface (UILevel 2), where a failed step asks nothing; the checks that answer a
// question set the full level (5) first, as an installation with its dialogs has it.
#include "../box_answerer.h"
#include "../wine_helpers.h"

#include <functional>
#include <string>
#include <vector>

using wine::ServiceState;

namespace
{
using ActionFn = UINT(WINAPI*)(MSIHANDLE);

constexpr char kCaption[] = "Fehler bei Installation";
const std::string kTail = "\n\nM\xF6"
                          "chten Sie den Vorgang wiederholen?";
} // namespace

WINE_CHECK(RetryDialogs, PathsWithoutAQuestion)
{
    auto tavik = harness::exportOf<ActionFn>("RepeatCustomActionTavikService");
    auto kvConnect = harness::exportOf<ActionFn>("RepeatCustomActionKVConnectService");
    if (!tavik || !kvConnect) return;
    std::string dir = harness::scratch("retry-quiet");

    // Keyword mismatches: 1, nothing done.
    {
        harness::Session s({{"CustomActionData", "create_dirs"}, {"DIRS_TO_CREATE", dir + "\\never"}});
        if (!s.ok()) return;
        EXPECT_EQ(1, tavik(s.handle()));
        EXPECT_FALSE(harness::directoryExists(dir + "\\never"));
        s.set("CustomActionData", "CREATE_DIRS");
        EXPECT_EQ(1, kvConnect(s.handle()));
        EXPECT_FALSE(harness::directoryExists(dir + "\\never"));
    }
    // Empty lists are done at once.
    {
        harness::Session s({{"CustomActionData", "CREATE_DIRS"}, {"DIRS_TO_CREATE", ""}});
        EXPECT_EQ(0, tavik(s.handle()));
        s.set("CustomActionData", "COPY_FILES");
        EXPECT_EQ(0, tavik(s.handle()));
    }
    // Steps that succeed at the first attempt.
    {
        harness::writeFile(dir + "\\a.txt", "A");
        harness::Session s({{"CustomActionData", "COPY_FILES"},
                            {"FILES_TO_COPY", dir + "\\a.txt|" + dir + "\\a.txt>" + dir + "\\sub\\b.txt"},
                            {"INSTALL_DIR", dir + "\\inst"}});
        EXPECT_EQ(0, tavik(s.handle()));
        EXPECT_TEXT("A", harness::readFile(dir + "\\inst\\a.txt"));
        EXPECT_TEXT("A", harness::readFile(dir + "\\sub\\b.txt"));
        s.set("CustomActionData", "CREATE_DIRS");
        s.set("DIRS_TO_CREATE", dir + "\\x\\y|" + dir + "\\z");
        EXPECT_EQ(0, tavik(s.handle()));
        EXPECT_TRUE(harness::directoryExists(dir + "\\x\\y"));
        EXPECT_TRUE(harness::directoryExists(dir + "\\z"));
    }
}

WINE_CHECK(RetryDialogs, ServicesAlreadyInTheirTargetState)
{
    auto tavik = harness::exportOf<ActionFn>("RepeatCustomActionTavikService");
    auto kvConnect = harness::exportOf<ActionFn>("RepeatCustomActionKVConnectService");
    if (!tavik || !kvConnect) return;
    // Wine's own services: the plug-and-play service runs from the start, the spooler is demand-started.
    const char* running = "PlugPlay";
    const char* stopped = "Spooler";
    if (ServiceState(running) != SERVICE_RUNNING || ServiceState(stopped) != SERVICE_STOPPED)
    {
        harness::skip("this prefix has no running PlugPlay or no stopped Spooler service");
        return;
    }
    harness::Session s({{"CustomActionData", "START_SERVICE"},
                        {"TAVIKSVC_SERVICE_UNIQUENAME", running},
                        {"KVCONNECT_SERVICE_UNIQUENAME", running}});
    if (!s.ok()) return;
    EXPECT_EQ(0, tavik(s.handle()));
    EXPECT_EQ(0, kvConnect(s.handle()));
    s.set("CustomActionData", "STOP_SERVICE");
    s.set("TAVIKSVC_SERVICE_UNIQUENAME", stopped);
    s.set("KVCONNECT_SERVICE_UNIQUENAME", stopped);
    EXPECT_EQ(0, tavik(s.handle()));
    EXPECT_EQ(0, kvConnect(s.handle()));
    EXPECT_EQ(SERVICE_RUNNING, ServiceState(running));
    EXPECT_EQ(SERVICE_STOPPED, ServiceState(stopped));
}

WINE_CHECK(RetryDialogs, QuestionAnsweredNoEndsWithAFailure)
{
    auto tavik = harness::exportOf<ActionFn>("RepeatCustomActionTavikService");
    auto kvConnect = harness::exportOf<ActionFn>("RepeatCustomActionKVConnectService");
    if (!tavik || !kvConnect) return;
    std::string dir = harness::scratch("retry-no");
    harness::writeFile(dir + "\\file.txt", "x");
    harness::Session s(
        {{"CustomActionData", "CREATE_DIRS"}, {"DIRS_TO_CREATE", dir + "\\file.txt\\sub"}, {"UILevel", "5"}});
    if (!s.ok()) return;
    UINT result;
    {
        harness::BoxAnswerer answerer(kCaption, {IDNO});
        result = tavik(s.handle());
        const auto& seen = answerer.seen();
        EXPECT_EQ(1, seen.size());
        if (!seen.empty())
        {
            if (GetACP() == 1252)
                EXPECT_TEXT("Die angegebenen Verzeichnisse konnten nicht erstellt werden!" + kTail,
                            seen[0].text);
            // Without a window manager Wine does not show the top-most style: checked on the simulation.
            EXPECT_TRUE(seen[0].yesAndNoOnly);
            EXPECT_TRUE(seen[0].noOwner);
        }
    }
    // Wine's MessageBoxA leaves the last error at 0, so this is the failure the action puts in its place.
    EXPECT_EQ(ERROR_INSTALL_FAILURE, result);
    EXPECT_FALSE(harness::directoryExists(dir + "\\file.txt\\sub"));

    // A service that is not registered: the start fails and the question follows.
    s.set("CustomActionData", "START_SERVICE");
    s.set("KVCONNECT_SERVICE_UNIQUENAME", "VelmoraNoSuchService");
    {
        harness::BoxAnswerer answerer(kCaption, {IDNO});
        result = kvConnect(s.handle());
        const auto& seen = answerer.seen();
        EXPECT_EQ(1, seen.size());
        if (!seen.empty() && GetACP() == 1252)
            EXPECT_TEXT("Der KV-Connect Dienst konnte nicht gestartet werden!" + kTail, seen[0].text);
    }
    EXPECT_EQ(ERROR_INSTALL_FAILURE, result);
}

WINE_CHECK(RetryDialogs, QuestionAnsweredYesRepeatsUntilTheStepSucceeds)
{
    auto tavik = harness::exportOf<ActionFn>("RepeatCustomActionTavikService");
    if (!tavik) return;
    std::string dir = harness::scratch("retry-yes");
    // The first attempt fails because a file stands where the target directory should be; the answering
    // thread removes it before it presses Yes, so the second attempt succeeds.
    harness::writeFile(dir + "\\src.txt", "S");
    harness::writeFile(dir + "\\blocker", "x");
    harness::Session s({{"CustomActionData", "COPY_FILES"},
                        {"FILES_TO_COPY", dir + "\\src.txt>" + dir + "\\blocker\\"},
                        {"UILevel", "5"}});
    if (!s.ok()) return;
    std::string blocker = dir + "\\blocker";
    UINT result;
    {
        harness::BoxAnswerer answerer(kCaption, {IDYES}, [&] { DeleteFileA(blocker.c_str()); });
        result = tavik(s.handle());
        const auto& seen = answerer.seen();
        EXPECT_EQ(1, seen.size());
        if (!seen.empty() && GetACP() == 1252)
            EXPECT_TEXT("Die angegebenen Dateien konnten nicht kopiert werden!" + kTail, seen[0].text);
    }
    EXPECT_EQ(0, result);
    EXPECT_TEXT("S", harness::readFile(dir + "\\blocker\\src.txt"));
}

WINE_CHECK(RetryDialogs, WithoutAUserInterfaceAFailedStepAsksNothing)
{
    auto tavik = harness::exportOf<ActionFn>("RepeatCustomActionTavikService");
    auto kvConnect = harness::exportOf<ActionFn>("RepeatCustomActionKVConnectService");
    if (!tavik || !kvConnect) return;
    std::string dir = harness::scratch("retry-none");
    harness::writeFile(dir + "\\file.txt", "x");
    harness::Session s({{"CustomActionData", "CREATE_DIRS"}, {"DIRS_TO_CREATE", dir + "\\file.txt\\sub"}});
    if (!s.ok()) return;
    // The installer's own value for a session opened without a user interface, flags and all.
    EXPECT_TEXT("2", s.get("UILevel"));
    struct Case
    {
        const char* level;
        const char* keyword;
        ActionFn action;
        UINT result; // the failed step's own error: no box came between
    };
    const Case cases[] = {
        {"2", "CREATE_DIRS", tavik, ERROR_ALREADY_EXISTS}, // the parent "file.txt" is a file
        {"2", "START_SERVICE", kvConnect, ERROR_SERVICE_DOES_NOT_EXIST},
        {"98", "STOP_SERVICE", tavik, ERROR_SERVICE_DOES_NOT_EXIST}, // 2 with 0x20 and 0x40
    };
    for (const Case& c : cases)
    {
        s.set("UILevel", c.level);
        s.set("CustomActionData", c.keyword);
        s.set("KVCONNECT_SERVICE_UNIQUENAME", "VelmoraNoSuchService");
        s.set("TAVIKSVC_SERVICE_UNIQUENAME", "VelmoraNoSuchService");
        // A box would be answered No by the watcher, so a fault shows as a count, not as a hang.
        harness::BoxAnswerer answerer(kCaption, {});
        DWORD start = GetTickCount();
        UINT result = c.action(s.handle());
        DWORD took = GetTickCount() - start;
        EXPECT_EQ(0, answerer.seen().size());
        EXPECT_EQ(c.result, result);
        EXPECT_TRUE(took < 10000);
    }
    EXPECT_FALSE(harness::directoryExists(dir + "\\file.txt\\sub"));
}
