// The lines of the session actions in Wine's installer log: a session opened while logging is on
// writes its information messages into the file.
#include "../wine_helpers.h"

#include <string>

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
    EXPECT_TRUE(log.find(line) != std::string::npos);
    if (log.find(line) == std::string::npos) std::printf("log:\n%s\n", log.c_str());
}
