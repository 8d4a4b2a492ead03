// The lines of the session actions in Wine's installer log: a session opened while logging is on
// writes its information messages into the file.
#include "../wine_helpers.h"

#include <string>
#include <vector>

WINE_CHECK(InstallLog, ValuesReachTheLogUnformatted)
{
    auto kvConnect = EXPORT_OF(RepeatCustomActionKVConnectService);
    if (!kvConnect) return;
    std::string logPath = harness::scratch("install-log") + "\\session.log";
    EXPECT_EQ(0u, MsiEnableLogA(INSTALLLOGMODE_INFO, logPath.c_str(), 0));
    // Set with MsiSetPropertyA, so the action gets the brackets and braces as text; only the log's own
    // formatting could still change them.
    const std::string name = "VelmoraNoSuch[ProductName][1]{x}{[ProductName]}";
    {
        harness::Session s({{"CustomActionData", "START_SERVICE"}, {"KVCONNECT_SERVICE_UNIQUENAME", name}});
        if (!s.ok()) return;
        EXPECT_EQ(1060u, kvConnect(s.handle()));
    }
    MsiEnableLogA(0, nullptr, 0);
    std::string log = harness::readFile(logPath);
    const std::string line =
        "Velmora: RepeatCustomActionKVConnectService: START_SERVICE attempt 1 failed, error code = "
        "1060 (Service does not exist.): KVCONNECT_SERVICE_UNIQUENAME \"" + // Wine's own text for the code
        name +
        "\"";
    OK(log.find(line) != std::string::npos, "no line '%s' in the log:\n%s", line.c_str(), log.c_str());
}

namespace
{
// The lines the DLL gives OutputDebugStringA, seen as the exception by which the system hands them
// to a debugger; passed on, so Wine still prints them where its debug channel says.
std::vector<std::string>* gDebugLines = nullptr;

LONG CALLBACK KeepDebugLine(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    if (gDebugLines && r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2)
        gDebugLines->push_back(reinterpret_cast<const char*>(r->ExceptionInformation[1]));
    return EXCEPTION_CONTINUE_SEARCH;
}

struct DebugLines
{
    std::vector<std::string> lines;
    void* handler;
    DebugLines() : handler(AddVectoredExceptionHandler(1, KeepDebugLine)) { gDebugLines = &lines; }
    ~DebugLines()
    {
        gDebugLines = nullptr;
        if (handler) RemoveVectoredExceptionHandler(handler);
    }
};

bool HasLineStarting(const std::string& text, const std::string& start)
{
    for (size_t at = 0; at < text.size();)
    {
        if (text.compare(at, start.size(), start) == 0) return true;
        size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return false;
}
} // namespace

WINE_CHECK(InstallLog, ControlCharactersCannotForgeALine)
{
    auto deleteService = EXPORT_OF(DeleteServiceExt);
    auto productName = EXPORT_OF(GetFileVersionProductName);
    if (!deleteService || !productName) return;
    std::string logPath = harness::scratch("install-log-controls") + "\\session.log";
    EXPECT_EQ(0u, MsiEnableLogA(INSTALLLOGMODE_INFO, logPath.c_str(), 0));
    const std::string forged = "Velmora: DeleteServiceExt: forged";
    {
        harness::Session s({{"CustomActionData", "VelmoraNoSuch\r\n" + forged + "\tend"}});
        if (!s.ok()) return;
        EXPECT_EQ(0u, deleteService(s.handle()));
    }
    MsiEnableLogA(0, nullptr, 0);
    std::string log = harness::readFile(logPath);
    const std::string line =
        "Velmora: DeleteServiceExt: deleting the service failed: VelmoraNoSuch\\x0D\\x0A" + forged +
        "\\x09end";
    OK(log.find(line) != std::string::npos, "no line '%s' in the log:\n%s", line.c_str(), log.c_str());
    OK(!HasLineStarting(log, forged), "a line starts with '%s' in the log:\n%s", forged.c_str(), log.c_str());

    // A direct call's line in the debug output: the path's own control characters escaped, the
    // line end the library adds kept.
    DebugLines debug;
    char buffer[64] = "";
    EXPECT_FALSE(productName("C:\\velmora-wine\\no\r\nsuch.dll", buffer, sizeof buffer));
    // The path is the line's last value.
    const std::string end = ": C:\\velmora-wine\\no\\x0D\\x0Asuch.dll\n";
    bool seen = false;
    std::string output;
    for (const std::string& l : debug.lines)
    {
        if (l.size() >= end.size() && l.compare(l.size() - end.size(), end.size(), end) == 0)
            seen = l.find_first_of("\r\n\t") == l.size() - 1;
        output += l;
    }
    OK(seen, "no line that ends in '%s' with no other control character in the debug output:\n%s",
       end.c_str(), output.c_str());
}
