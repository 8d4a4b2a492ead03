#include "services/retry_dialogs.h"

#include "framework/export_boundary.h"
#include "framework/property.h"
#include "framework/text.h"
#include "services/service_control.h"
#include "system/file_lists.h"

#include <cstdio>
#include <cstring>

using namespace velmora;

namespace
{
constexpr char kCaption[] = "Fehler bei Installation";
constexpr UINT kQuestionStyle = MB_YESNO | MB_TOPMOST; // no owner, no icon, Yes is the default

// The questions are Windows-1252 bytes whatever the source encoding: 0xF6 is the o with diaeresis
// (the literal is split there so that the 'c' after it is not read as one more hex digit).
// clang-format off
#define VELMORA_RETRY_QUESTION(failure) failure "!\n\nM\xF6" "chten Sie den Vorgang wiederholen?"
// clang-format on

// A step gets the values of its row's properties, in the row's order.
using Step = BOOL (*)(const char* first, const char* second, const InstallLog& log);

BOOL StartNamedService(const char* name, const char*, const InstallLog& log)
{
    return StartServiceByName(name, log);
}
BOOL StopNamedService(const char* name, const char*, const InstallLog& log)
{
    return StopServiceByName(name, log);
}
BOOL CreateDirectories(const char* list, const char*, const InstallLog& log)
{
    return CreateDirectoryList(list, log);
}
BOOL CopyFiles(const char* list, const char* directory, const InstallLog& log)
{
    return CopyFileList(list, directory, log);
}

struct RetryRow
{
    const char* keyword;
    const char* properties[2]; // read once before the first attempt, in this order; nullptr ends them
    Step step;
    const char* question;
};

// clang-format off
constexpr RetryRow kKVConnectRows[] = {
    {"START_SERVICE", {"KVCONNECT_SERVICE_UNIQUENAME"}, StartNamedService,
     VELMORA_RETRY_QUESTION("Der KV-Connect Dienst konnte nicht gestartet werden")},
    {"STOP_SERVICE", {"KVCONNECT_SERVICE_UNIQUENAME"}, StopNamedService,
     VELMORA_RETRY_QUESTION("Der KV-Connect Dienst konnte nicht beendet werden")},
};

constexpr RetryRow kTavikRows[] = {
    {"CREATE_DIRS", {"DIRS_TO_CREATE"}, CreateDirectories,
     VELMORA_RETRY_QUESTION("Die angegebenen Verzeichnisse konnten nicht erstellt werden")},
    {"COPY_FILES", {"FILES_TO_COPY", "INSTALL_DIR"}, CopyFiles,
     VELMORA_RETRY_QUESTION("Die angegebenen Dateien konnten nicht kopiert werden")},
    {"START_SERVICE", {"TAVIKSVC_SERVICE_UNIQUENAME"}, StartNamedService,
     VELMORA_RETRY_QUESTION("Der QVT Tavik Service konnte nicht gestartet werden")},
    {"STOP_SERVICE", {"TAVIKSVC_SERVICE_UNIQUENAME"}, StopNamedService,
     VELMORA_RETRY_QUESTION("Der QVT Tavik Service konnte nicht beendet werden")},
};
// clang-format on

template <size_t N> const RetryRow* FindRow(const RetryRow (&rows)[N], const char* keyword)
{
    // The whole value, byte for byte: no trimming, no case folding.
    for (const RetryRow& row : rows)
        if (std::strcmp(row.keyword, keyword) == 0) return &row;
    return nullptr;
}

// The installer's user-interface level, from its decimal "UILevel" property. The level is the value
// without the documented flag bits (end dialog, progress only, hide cancel, source resolution, UAC);
// INSTALLUILEVEL_NONE (2) means that nobody sees a box, so nobody can answer a question.
constexpr char kUiLevelProperty[] = "UILevel";
constexpr unsigned long kUiLevelNone = 2;
constexpr unsigned long kUiLevelFlags = 0x20 | 0x40 | 0x80 | 0x100 | 0x200;

// False also when the level cannot be read or is no number: then the question is asked, as always.
bool NobodyCanAnswer(const InstallLog& log)
{
    PropertyValue level;
    if (ReadProperty(log, kUiLevelProperty, level) != ERROR_SUCCESS) return false;
    const char* text = level.c_str();
    if (!*text) return false;
    unsigned long value = 0;
    for (const char* c = text; *c; ++c)
    {
        if (*c < '0' || *c > '9' || value > 0xFFFF) return false; // no number, or far beyond every level
        value = value * 10 + static_cast<unsigned long>(*c - '0');
    }
    return (value & ~kUiLevelFlags) == kUiLevelNone;
}

// Giving up returns the thread's last error; a last error of 0 would tell the installer that the failed
// step succeeded, so it becomes ERROR_INSTALL_FAILURE.
UINT FailureResult(DWORD lastError)
{
    return lastError != ERROR_SUCCESS ? lastError : ERROR_INSTALL_FAILURE;
}

// Runs the step until it succeeds (0) or the user gives up. Without a user interface the first failure
// is taken as No: a modal box that no one sees would hold the installation for ever.
// One attempt; a failure is logged with the values the step worked on.
bool Attempt(const InstallLog& log, const RetryRow& row, const PropertyValue (&values)[2], int number)
{
    if (row.step(values[0].c_str(), values[1].c_str(), log)) return true;
    if (DWORD error = GetLastError())
    {
        char step[64];
        char value[kLogLineSize];
        FormatBounded(step, sizeof step, "%s attempt %d", row.keyword, number);
        // Cut where the line would be cut anyway: the line's own cut comes first and keeps the characters
        // whole.
        std::snprintf(value, sizeof value, "%s \"%s\"", row.properties[0], values[0].c_str());
        LogFailure(log, step, error, value);
    }
    else
        LogLine(
            log,
            "%s attempt %d failed without an error code (the step's last Windows call succeeded): giving up "
            "returns %u (%s \"%s\")",
            row.keyword, number, FailureResult(error), row.properties[0], values[0].c_str());
    return false;
}

UINT RetryLoop(const InstallLog& log, const RetryRow& row, const PropertyValue (&values)[2])
{
    int attempt = 1;
    if (Attempt(log, row, values, attempt)) return ERROR_SUCCESS;
    // Taken before the level is read, so that the read cannot replace the step's error.
    DWORD stepError = GetLastError();
    if (NobodyCanAnswer(log))
    {
        LogLine(log, "no question asked: the installation has no user interface");
        return FailureResult(stepError);
    }
    for (;;)
    {
        // The answer No returns the last error as the box leaves it: the step's, not the level read's.
        SetLastError(stepError);
        int answer = MessageBoxA(nullptr, row.question, kCaption, kQuestionStyle);
        // Only Yes repeats. A box that cannot be shown gives 0 (Windows) or -1 (Wine without a display);
        // taking that as Yes would repeat the failing step for ever, so it counts as No.
        if (answer != IDYES)
        {
            DWORD error = GetLastError();
            if (answer == IDNO)
                LogLine(log, "answer: No");
            else
            {
                char step[32];
                FormatBounded(step, sizeof step, "MessageBox (%d)", answer);
                LogFailure(log, step, error, "taken as No");
            }
            return FailureResult(error);
        }
        LogLine(log, "answer: Yes");
        if (Attempt(log, row, values, ++attempt)) return ERROR_SUCCESS;
        stepError = GetLastError();
    }
}

// The step that CustomActionData names among `rows`, asked about until it succeeds or is given up.
template <size_t N> UINT RetryNamedStep(const InstallLog& log, const RetryRow (&rows)[N])
{
    PropertyValue data;
    if (UINT result = ReadProperty(log, kCustomActionData, data)) return result;
    const RetryRow* row = FindRow(rows, data.c_str());
    if (!row)
    {
        LogLine(log, "CustomActionData names no step: \"%s\"", data.c_str());
        return ERROR_INVALID_FUNCTION;
    }

    PropertyValue values[2];
    for (size_t i = 0; i < 2 && row->properties[i]; ++i)
        if (UINT result = ReadProperty(log, row->properties[i], values[i])) return result;
    return RetryLoop(log, *row, values);
}

UINT RetryKVConnectStep(const InstallLog& log)
{
    return RetryNamedStep(log, kKVConnectRows);
}
UINT RetryTavikStep(const InstallLog& log)
{
    return RetryNamedStep(log, kTavikRows);
}
} // namespace

namespace velmora
{
int FindRetryKeyword(RetryActionKind action, const char* data)
{
    if (!data) return -1;
    const RetryRow* rows = action == RetryActionKind::KVConnect ? kKVConnectRows : kTavikRows;
    const RetryRow* row =
        action == RetryActionKind::KVConnect ? FindRow(kKVConnectRows, data) : FindRow(kTavikRows, data);
    return row ? static_cast<int>(row - rows) : -1;
}
} // namespace velmora

VELMORA_EXPORT UINT WINAPI RepeatCustomActionKVConnectService(MSIHANDLE session)
{
    return RunSessionAction(session, "RepeatCustomActionKVConnectService", RetryKVConnectStep);
}

VELMORA_EXPORT UINT WINAPI RepeatCustomActionTavikService(MSIHANDLE session)
{
    return RunSessionAction(session, "RepeatCustomActionTavikService", RetryTavikStep);
}
