// The retry actions: keyword tables, property reads, the question loop and its results.
#include "sim_test.h"

#include "services/retry_dialogs.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>
#include <winsim/dialogs.h>
#include <winsim/files.h>
#include <winsim/msi.h>
#include <winsim/services.h>

namespace
{
using Strings = std::vector<std::string>;
using Action = UINT(WINAPI*)(MSIHANDLE);

// The question's fixed tail; 0xF6 is the Windows-1252 o with diaeresis.
const std::string kTail = "\n\nM\xF6"
                          "chten Sie den Vorgang wiederholen?";
// These constants are built from kTail at run time, so they must stay below it: within one source
// file, objects at namespace scope are initialized in the order of their definition.
const std::string kDirsQuestion = "Die angegebenen Verzeichnisse konnten nicht erstellt werden!" + kTail;
const std::string kFilesQuestion = "Die angegebenen Dateien konnten nicht kopiert werden!" + kTail;

// The helpers are static and read the simulation's shared state. Tests that call winsim::reset()
// between cases see the boxes and calls of the current case alone.
class RetryDialogsTest : public SimTest
{
  protected:
    static MSIHANDLE session(std::map<std::string, std::string> properties)
    {
        // The map comes in by value, so a test can write its properties as a braced list and the
        // map is moved on into the simulated session.
        return winsim::installer().openSession(std::move(properties));
    }
    // The properties read, in order (short values: one call each).
    static Strings reads()
    {
        Strings out;
        // args[0] is the property's name. Tests compare the whole list, so an additional read or a
        // changed order fails them just as a missing read does.
        for (const winsim::Call& call : winsim::calls("MsiGetPropertyA"))
            out.push_back(call.args[0]);
        return out;
    }
    static const std::vector<winsim::MessageBoxRecord>& boxes() { return winsim::dialogs().shown; }
    // A session whose "COPY_FILES" step fails with access denied (its target is read-only) and leaves
    // the target as it was ("old"); `level` is its UILevel, none when null.
    static MSIHANDLE failingCopy(const char* level = nullptr)
    {
        // The copy fails because the target exists and is read-only. No fault is armed, so every
        // repeat fails the same way, and "old" still in the target proves that nothing was
        // overwritten.
        winsim::fs().addFile("C:\\s\\a.txt", "A").addFile("C:\\p\\a.txt", "old", FILE_ATTRIBUTE_READONLY);
        // The entry in FILES_TO_COPY names no target of its own, so INSTALL_DIR supplies the
        // folder: C:\s\a.txt goes to C:\p\a.txt, the read-only file added above.
        std::map<std::string, std::string> properties = {
            {"CustomActionData", "COPY_FILES"}, {"FILES_TO_COPY", "C:\\s\\a.txt"}, {"INSTALL_DIR", "C:\\p"}};
        if (level) properties["UILevel"] = level;
        return session(std::move(properties));
    }
    // The calls named, in order, leaving out all others.
    static Strings callsOf(const Strings& names)
    {
        // The global call order is kept, so a test can check how two functions alternate, which
        // separate counts for each of them could not show.
        Strings out;
        for (const std::string& name : winsim::callNames())
            if (std::find(names.begin(), names.end(), name) != names.end()) out.push_back(name);
        return out;
    }
};

TEST_F(RetryDialogsTest, OnlyTheWholeKeywordByteForByteSelectsARow)
{
    struct Case
    {
        Action action;
        const char* data;
    };
    // The Tavik rows vary a real keyword by case, a blank at either end, a suffix or a missing
    // last letter. The KVConnect rows use two keywords that belong to the other action, and one in
    // mixed case.
    const Case cases[] = {
        {RepeatCustomActionTavikService, "create_dirs"},
        {RepeatCustomActionTavikService, "CREATE_DIRS "},
        {RepeatCustomActionTavikService, " CREATE_DIRS"},
        {RepeatCustomActionTavikService, "CREATE_DIRS|x"},
        {RepeatCustomActionTavikService, "COPY_FILE"},
        {RepeatCustomActionTavikService, ""},
        {RepeatCustomActionKVConnectService, "CREATE_DIRS"},
        {RepeatCustomActionKVConnectService, "COPY_FILES"},
        {RepeatCustomActionKVConnectService, "Start_Service"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("'") + c.data + "'");
        winsim::clearCalls();
        // DIRS_TO_CREATE is filled in for each case, so a keyword matched too loosely would really
        // create C:\new and be caught by the checks below.
        MSIHANDLE s = session({{"CustomActionData", c.data}, {"DIRS_TO_CREATE", "C:\\new"}});
        // An unknown keyword gives 1 and ends the action after the first read: no list is fetched,
        // no step runs and no question is asked.
        EXPECT_EQ(1u, c.action(s));
        EXPECT_EQ(Strings{"CustomActionData"}, reads());
        EXPECT_EQ(0u, winsim::callCount("CreateDirectoryA"));
    }
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(winsim::fs().exists("C:\\new"));
}

TEST_F(RetryDialogsTest, WithoutASessionNothingIsRead)
{
    EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), RepeatCustomActionTavikService(0));
    EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), RepeatCustomActionKVConnectService(0));
    // The zero handle is refused before the first API call, so not even the read of
    // CustomActionData is tried.
    EXPECT_TRUE(winsim::calls().empty());
}

TEST_F(RetryDialogsTest, ReadsInTheRowsOrderAndStopsAtTheFirstFailure)
{
    winsim::fs().addFile("C:\\s\\a.txt", "A");
    MSIHANDLE s = session(
        {{"CustomActionData", "COPY_FILES"}, {"FILES_TO_COPY", "C:\\s\\a.txt"}, {"INSTALL_DIR", "C:\\p"}});
    // The run without a fault comes first. It proves that the session is complete, so the failures
    // below come from the armed read and not from a missing property.
    EXPECT_EQ(0u, RepeatCustomActionTavikService(s));
    EXPECT_EQ((Strings{"CustomActionData", "FILES_TO_COPY", "INSTALL_DIR"}), reads());
    EXPECT_EQ("A", winsim::fs().content("C:\\p\\a.txt"));

    struct Case
    {
        // Counted from 1 in the order of the reads: 1 is the keyword, 2 the file list, 3 the
        // target folder.
        int failingRead;
        Strings reads;
    };
    const Case cases[] = {
        {1, {"CustomActionData"}},
        {2, {"CustomActionData", "FILES_TO_COPY"}},
        {3, {"CustomActionData", "FILES_TO_COPY", "INSTALL_DIR"}}, // the list read before is discarded
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.failingRead);
        winsim::clearCalls();
        auto fault = winsim::failCall("MsiGetPropertyA", c.failingRead, ERROR_FUNCTION_FAILED);
        // A failed read gives its own error as the result, without a question: the repeat loop
        // covers the step, not the reads before it.
        EXPECT_EQ(static_cast<UINT>(ERROR_FUNCTION_FAILED), RepeatCustomActionTavikService(s));
        EXPECT_EQ(c.reads, reads());
        EXPECT_EQ(0u, winsim::callCount("CopyFileA"));
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(RetryDialogsTest, EmptyListsAreDoneAtOnce)
{
    for (const char* keyword : {"CREATE_DIRS", "COPY_FILES"})
    {
        SCOPED_TRACE(keyword);
        // The list property is not set at all here and counts as an empty list. A step with
        // nothing to do succeeds, so the result is 0 and no box appears.
        EXPECT_EQ(0u, RepeatCustomActionTavikService(session({{"CustomActionData", keyword}})));
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(RetryDialogsTest, YesRepeatsTheStepWithTheSameValuesUntilItSucceeds)
{
    // Two failures need two answers. Attempt 1 fails with access denied, Yes, attempt 2 fails with
    // a sharing violation, Yes, and attempt 3 meets no fault and creates the directory.
    winsim::dialogs().answer(IDYES).answer(IDYES);
    auto fault = winsim::failCall("CreateDirectoryA", 1, ERROR_ACCESS_DENIED);
    // Both faults are armed before the action starts, since the whole loop runs inside one call.
    // The differing errors show that the repeat does not depend on which error occurred.
    auto again = winsim::failCall("CreateDirectoryA", 2, ERROR_SHARING_VIOLATION);
    MSIHANDLE s = session({{"CustomActionData", "CREATE_DIRS"}, {"DIRS_TO_CREATE", "C:\\new"}});
    EXPECT_EQ(0u, RepeatCustomActionTavikService(s));
    // The list once, before the loop; the interface level once, after the first failure.
    EXPECT_EQ((Strings{"CustomActionData", "DIRS_TO_CREATE", "UILevel"}), reads());
    // The filtered order proves that each box follows a failed attempt and that the third attempt,
    // which succeeds, is not followed by another box.
    EXPECT_EQ(
        (Strings{"CreateDirectoryA", "MessageBoxA", "CreateDirectoryA", "MessageBoxA", "CreateDirectoryA"}),
        callsOf({"CreateDirectoryA", "MessageBoxA"}));
    EXPECT_TRUE(winsim::fs().isDirectory("C:\\new"));
    ASSERT_EQ(2u, boxes().size());
    for (const winsim::MessageBoxRecord& box : boxes())
    {
        EXPECT_EQ(nullptr, box.owner);
        EXPECT_EQ(kDirsQuestion, box.text);
        EXPECT_EQ("Fehler bei Installation", box.caption);
        // The style is MB_YESNO (0x4) together with MB_TOPMOST (0x40000). The box has no owner
        // window, and the topmost flag keeps it above other windows.
        EXPECT_EQ(0x00040004u, box.style);
    }
}

TEST_F(RetryDialogsTest, NoEndsWithTheLastErrorThatTheBoxLeaves)
{
    // The result is the last error right after the box closes. A box that keeps it gives the failed
    // step's error; one that clears it (Wine's) leaves 0, which would read as success: 1603 instead.
    struct Case
    {
        bool boxClears;
        // One answer is used up by each failed attempt, so the length of this list is also the
        // expected number of copies and of boxes: {IDYES, IDNO} means two of each.
        std::vector<int> answers;
        UINT result;
    };
    const Case cases[] = {
        {false, {IDNO}, ERROR_ACCESS_DENIED},
        {false, {IDYES, IDNO}, ERROR_ACCESS_DENIED},
        {true, {IDNO}, ERROR_INSTALL_FAILURE},
        {true, {IDYES, IDNO}, ERROR_INSTALL_FAILURE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.boxClears ? "box clears" : "box keeps") + ", answers " +
                     std::to_string(c.answers.size()));
        // The reset has to come before the answers, the box's behaviour and the files are set up.
        // It also drops the boxes and calls of the previous case, on which the counts below
        // depend.
        winsim::reset();
        winsim::dialogs().clearsLastError = c.boxClears;
        for (int answer : c.answers)
            winsim::dialogs().answer(answer);
        MSIHANDLE s = failingCopy();
        EXPECT_EQ(c.result, RepeatCustomActionTavikService(s));
        EXPECT_EQ(c.answers.size(), winsim::callCount("CopyFileA"));
        ASSERT_EQ(c.answers.size(), boxes().size());
        EXPECT_EQ(kFilesQuestion, boxes()[0].text);
        EXPECT_EQ("old", winsim::fs().content("C:\\p\\a.txt"));
    }
}

TEST_F(RetryDialogsTest, NoOnTheFirstQuestionReturnsTheStepsErrorThoughTheLevelIsReadAfterTheStep)
{
    // The installer's property read leaves 0 (the simulation's does, as nothing promises otherwise):
    // the level is read between the failed step and the first box, and must not replace its error.
    MSIHANDLE s = session({{"CustomActionData", "UILevel"}});
    char value[8];
    DWORD size = sizeof value;
    SetLastError(0xdeadbeef);
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiGetPropertyA(s, "UILevel", value, &size));
    EXPECT_EQ(0u, GetLastError());

    winsim::clearCalls();
    winsim::dialogs().answer(IDNO);
    s = session({{"CustomActionData", "START_SERVICE"},
                 {"KVCONNECT_SERVICE_UNIQUENAME", "NoSuchSvc"},
                 {"UILevel", "5"}});
    EXPECT_EQ(static_cast<UINT>(ERROR_SERVICE_DOES_NOT_EXIST), RepeatCustomActionKVConnectService(s));
    EXPECT_EQ(1u, boxes().size());
    EXPECT_EQ((Strings{"CustomActionData", "KVCONNECT_SERVICE_UNIQUENAME", "UILevel"}), reads());

    // After Yes the box follows the attempt just made: its error, not the first attempt's.
    winsim::reset();
    winsim::dialogs().answer(IDYES);
    winsim::dialogs().answer(IDNO);
    s = session({{"CustomActionData", "START_SERVICE"},
                 {"KVCONNECT_SERVICE_UNIQUENAME", "NoSuchSvc"},
                 {"UILevel", "5"}});
    auto second = winsim::failCall("OpenServiceA", 2, ERROR_ACCESS_DENIED);
    EXPECT_EQ(static_cast<UINT>(ERROR_ACCESS_DENIED), RepeatCustomActionKVConnectService(s));
    EXPECT_EQ(2u, boxes().size());
}

TEST_F(RetryDialogsTest, WithoutAUserInterfaceAFailedStepEndsWithoutAQuestion)
{
    // UILevel 2 is INSTALLUILEVEL_NONE (msiexec /qn), with or without the flags 0x20, 0x40, 0x80, 0x100 and
    // 0x200: nobody could answer a box. Every other level (3 basic, 4 reduced, 5 full), and a level that
    // cannot be read, still asks.
    struct Case
    {
        const char* level; // nullptr: the read fails
        bool asks;
    };
    const Case cases[] = {
        {"2", false},   {"34", false}, {"66", false},   {"130", false},       {"258", false}, {"514", false},
        {"994", false}, {"3", true},   {"4", true},     {"5", true},          {"37", true},   {"0", true},
        {"1", true},    {"18", true},  {"1026", true},  {"", true},           {" 2", true},   {"2 ", true},
        {"x2", true},   {"-2", true},  {nullptr, true}, {"4294967298", true},
        // msiexec's letter for a reduced interface is no level; read as a digit, 'R' - '0' would be
        // 34, level 2 with its end-dialog flag.
        {"R", true},
    };
    for (bool boxClears : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(boxClears ? "box clears" : "box keeps") + ", UILevel " +
                         (c.level ? std::string("'") + c.level + "'" : "unreadable"));
            winsim::reset();
            winsim::dialogs().clearsLastError = boxClears;
            if (c.asks) winsim::dialogs().answer(IDNO);
            MSIHANDLE s = failingCopy(c.level ? c.level : "2");
            std::optional<winsim::Fault> unreadable; // the fourth read is the level's
            if (!c.level) unreadable.emplace(winsim::failCall("MsiGetPropertyA", 4, ERROR_FUNCTION_FAILED));
            UINT result = RepeatCustomActionTavikService(s);
            // Without a box the step's own error is the result; after a box, what the box left.
            EXPECT_EQ(!c.asks || !boxClears ? static_cast<UINT>(ERROR_ACCESS_DENIED) : ERROR_INSTALL_FAILURE,
                      result);
            EXPECT_EQ(c.asks ? 1u : 0u, boxes().size());
            EXPECT_EQ(1u, winsim::callCount("CopyFileA"));
            EXPECT_EQ((Strings{"CustomActionData", "FILES_TO_COPY", "INSTALL_DIR", "UILevel"}), reads());
        }
}

TEST_F(RetryDialogsTest, NoAfterAStepThatLeftNoErrorIsStillAFailure)
{
    // A last error of 0 would tell the installer that the failed step succeeded; so also without a box.
    for (const char* level : {"5", "2"})
    {
        SCOPED_TRACE(std::string("UILevel ") + level);
        winsim::reset();
        winsim::fs().addFile("C:\\s\\a.txt", "A");
        bool asks = level[0] == '5';
        if (asks) winsim::dialogs().answer(IDNO);
        // The copy reports failure but leaves a last error of 0, the one value that cannot be
        // passed on as the result of a failed step.
        auto fault = winsim::failNext("CopyFileA", ERROR_SUCCESS);
        // The part after ">" gives this file its own target folder, so the copy would go to
        // C:\t\a.txt and INSTALL_DIR is not needed.
        MSIHANDLE s = session({{"CustomActionData", "COPY_FILES"},
                               {"FILES_TO_COPY", "C:\\s\\a.txt>C:\\t\\"},
                               {"UILevel", level}});
        EXPECT_EQ(static_cast<UINT>(ERROR_INSTALL_FAILURE), RepeatCustomActionTavikService(s));
        EXPECT_EQ(asks ? 1u : 0u, boxes().size());
        EXPECT_FALSE(winsim::fs().exists("C:\\t\\a.txt"));
    }
}

TEST_F(RetryDialogsTest, ABoxThatCannotBeShownCountsAsNo)
{
    // Without this the loop would never end: the step keeps failing and no one can answer No.
    // -1 is what Wine's box gives when it has no display.
    struct Case
    {
        int answer;
        DWORD boxError;
        UINT result;
    };
    // The error that the box leaves becomes the result when it is not 0. With ERROR_SUCCESS the
    // result falls back to ERROR_INSTALL_FAILURE, as it does after an ordinary No.
    const Case cases[] = {{0, ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
                          {0, ERROR_SUCCESS, ERROR_INSTALL_FAILURE},
                          {-1, ERROR_INVALID_WINDOW_HANDLE, ERROR_INVALID_WINDOW_HANDLE},
                          {-1, ERROR_SUCCESS, ERROR_INSTALL_FAILURE}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.answer) + ", last error " + std::to_string(c.boxError));
        winsim::reset();
        winsim::dialogs().answer(c.answer);
        winsim::dialogs().failureError = c.boxError;
        // The relative path makes the step fail on each attempt without an armed fault, so a loop
        // that went on would show up as a second call of GetFileAttributesA.
        MSIHANDLE s = session({{"CustomActionData", "CREATE_DIRS"}, {"DIRS_TO_CREATE", "relative"}});
        EXPECT_EQ(c.result, RepeatCustomActionTavikService(s));
        EXPECT_EQ(1u, winsim::callCount("MessageBoxA"));
        EXPECT_EQ(1u, winsim::callCount("GetFileAttributesA")); // one attempt
    }
    // An unscripted box fails too (the simulation's guard against a box nobody answers).
    winsim::reset();
    MSIHANDLE s = session({{"CustomActionData", "CREATE_DIRS"}, {"DIRS_TO_CREATE", "relative"}});
    EXPECT_EQ(static_cast<UINT>(ERROR_CANCELLED), RepeatCustomActionTavikService(s));
    EXPECT_EQ(1u, winsim::callCount("MessageBoxA"));
}

TEST_F(RetryDialogsTest, ServiceRowsReadTheirNameAndAskTheirQuestion)
{
    // Each row with a service that is not registered: the step fails and the row's question follows.
    struct Case
    {
        Action action;
        const char* keyword;
        const char* property;
        const char* openService; // the one attempt: the name read, the access of a start or a stop
        std::string question;
    };
    // The access masks combine SERVICE_QUERY_STATUS (0x4) with SERVICE_START (0x10) for a start,
    // giving 0x14, and with SERVICE_STOP (0x20) for a stop, giving 0x24.
    const Case cases[] = {
        {RepeatCustomActionKVConnectService, "START_SERVICE", "KVCONNECT_SERVICE_UNIQUENAME",
         "OpenServiceA(Missing, 0x00000014)", "Der KV-Connect Dienst konnte nicht gestartet werden!" + kTail},
        {RepeatCustomActionKVConnectService, "STOP_SERVICE", "KVCONNECT_SERVICE_UNIQUENAME",
         "OpenServiceA(Missing, 0x00000024)", "Der KV-Connect Dienst konnte nicht beendet werden!" + kTail},
        {RepeatCustomActionTavikService, "START_SERVICE", "TAVIKSVC_SERVICE_UNIQUENAME",
         "OpenServiceA(Missing, 0x00000014)", "Der QVT Tavik Service konnte nicht gestartet werden!" + kTail},
        {RepeatCustomActionTavikService, "STOP_SERVICE", "TAVIKSVC_SERVICE_UNIQUENAME",
         "OpenServiceA(Missing, 0x00000024)", "Der QVT Tavik Service konnte nicht beendet werden!" + kTail},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.keyword) + " " + c.property);
        winsim::reset();
        // "Other" exists and runs, and both name properties point to it at first. Just the row's
        // own property is then changed to "Missing", so an action that read the wrong property
        // would open "Other" and fail the checks.
        winsim::services().add("Other").running();
        winsim::dialogs().answer(IDNO);
        MSIHANDLE s = session({{"CustomActionData", c.keyword},
                               {"KVCONNECT_SERVICE_UNIQUENAME", "Other"},
                               {"TAVIKSVC_SERVICE_UNIQUENAME", "Other"}});
        winsim::installer().setProperty(s, c.property, "Missing");
        EXPECT_EQ(static_cast<UINT>(ERROR_SERVICE_DOES_NOT_EXIST), c.action(s));
        EXPECT_EQ((Strings{"CustomActionData", c.property, "UILevel"}), reads());
        EXPECT_EQ(Strings{c.openService}, winsim::callStrings("OpenServiceA"));
        ASSERT_EQ(1u, boxes().size());
        EXPECT_EQ(c.question, boxes()[0].text);
        EXPECT_EQ("Fehler bei Installation", boxes()[0].caption);
        EXPECT_EQ(0x00040004u, boxes()[0].style);
        EXPECT_EQ(nullptr, boxes()[0].owner);
    }
}

TEST_F(RetryDialogsTest, TheQuestionsAreWindows1252Bytes)
{
    // Independent of the source file's encoding: the umlaut is the single byte 0xF6, never UTF-8.
    winsim::dialogs().answer(IDNO);
    RepeatCustomActionTavikService(
        session({{"CustomActionData", "CREATE_DIRS"}, {"DIRS_TO_CREATE", "relative"}}));
    ASSERT_EQ(1u, boxes().size());
    const std::string& text = boxes()[0].text;
    // m is the index of the first line break, so the M is at m + 2, the umlaut at m + 3 and the c
    // at m + 4. kTail's literal is split after \xF6 because a hexadecimal escape would otherwise
    // take in the c as another digit.
    size_t m = text.find("\n\nM");
    ASSERT_NE(std::string::npos, m);
    EXPECT_EQ('\xF6', text[m + 3]);
    EXPECT_EQ('c', text[m + 4]);
    // 0xC3 is the first of the two bytes that encode this umlaut in UTF-8. The size check agrees:
    // 60 characters of question and 38 of tail make 98, while UTF-8 would give 99.
    EXPECT_EQ(std::string::npos, text.find('\xC3'));
    EXPECT_EQ(98u, text.size());
}

TEST_F(RetryDialogsTest, ServicesAlreadyInTheirTargetStateNeedNoQuestion)
{
    winsim::services().add("KVConnect").running();
    winsim::services().add("TavikSvc").stopped();
    // One session serves both actions: the keyword is changed between the calls, while the two
    // service names stay as they are.
    MSIHANDLE s =
        session({{"KVCONNECT_SERVICE_UNIQUENAME", "KVConnect"}, {"TAVIKSVC_SERVICE_UNIQUENAME", "TavikSvc"}});
    winsim::installer().setProperty(s, "CustomActionData", "START_SERVICE");
    EXPECT_EQ(0u, RepeatCustomActionKVConnectService(s));
    winsim::installer().setProperty(s, "CustomActionData", "STOP_SERVICE");
    EXPECT_EQ(0u, RepeatCustomActionTavikService(s));
    EXPECT_EQ(0u, winsim::callCount("StartServiceA") + winsim::callCount("ControlService"));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(RetryDialogsTest, YesRetriesAFailedServiceStartUntilItRuns)
{
    // The first start request is refused; after Yes the second one brings the service up.
    winsim::services().add("TavikSvc").stopped();
    winsim::dialogs().answer(IDYES);
    // The fault hits the first start request alone. The single Yes then leads to a second request,
    // so the count of 2 below includes the refused one.
    auto fault = winsim::failNext("StartServiceA", ERROR_SERVICE_DISABLED);
    MSIHANDLE s =
        session({{"CustomActionData", "START_SERVICE"}, {"TAVIKSVC_SERVICE_UNIQUENAME", "TavikSvc"}});
    EXPECT_EQ(0u, RepeatCustomActionTavikService(s));
    EXPECT_EQ(2u, winsim::callCount("StartServiceA"));
    EXPECT_EQ(1u, boxes().size());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), winsim::services().at("TavikSvc").current().state);
}

TEST_F(RetryDialogsTest, KeywordsAreFoundByTheirWholeTextInTableOrder)
{
    using velmora::RetryActionKind;
    struct Case
    {
        RetryActionKind action;
        const char* data;
        // The row is an index into the table of the given action and means nothing without it:
        // START_SERVICE is row 0 for KVConnect but row 2 for Tavik. -1 stands for no match, also
        // for null.
        int row;
    } cases[] = {
        {RetryActionKind::KVConnect, "START_SERVICE", 0},
        {RetryActionKind::KVConnect, "STOP_SERVICE", 1},
        {RetryActionKind::KVConnect, "CREATE_DIRS", -1},
        {RetryActionKind::Tavik, "CREATE_DIRS", 0},
        {RetryActionKind::Tavik, "COPY_FILES", 1},
        {RetryActionKind::Tavik, "START_SERVICE", 2},
        {RetryActionKind::Tavik, "STOP_SERVICE", 3},
        {RetryActionKind::Tavik, "start_service", -1},
        {RetryActionKind::Tavik, "START_SERVICE ", -1},
        {RetryActionKind::Tavik, "START_SERVIC", -1},
        {RetryActionKind::Tavik, "", -1},
        {RetryActionKind::Tavik, nullptr, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.data ? c.data : "(null)");
        EXPECT_EQ(c.row, velmora::FindRetryKeyword(c.action, c.data));
    }
}
} // namespace
