// A local service account from the picker to the running configuration: the name that the picker
// writes, the logon right granted to it, and the service set to log on as it.
#include "sim_test.h"

#include "services/account_picker.h"
#include "services/logon_right.h"
#include "services/service_config.h"

#include <winsim/domain.h>
#include <winsim/lsa.h>
#include <winsim/msi.h>
#include <winsim/object_picker.h>
#include <winsim/services.h>

namespace
{
using LocalAccountFlowTest = SimTest;

TEST_F(LocalAccountFlowTest, PickedLocalAccountGetsTheRightAndRunsTheService)
{
    // The two names a setup hands on for the computer's own account: the picker's, which carries
    // the computer's name as the system reports it, and the ".\" form.
    struct Case
    {
        const char* account; // the name the setup passes on; nullptr: the picker's
        const char* expected;
        size_t lookups;
    };
    const Case cases[] = {{nullptr, "WS01\\svc", 1}, {".\\svc", ".\\svc", 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        winsim::reset();
        winsim::domainRole().workgroup(L"WORKGROUP");
        winsim::Account& local = winsim::lsa().addAccount(L"WS01", L"svc");
        winsim::services().add("TavikSvc").logon("LocalSystem");
        winsim::objectPicker().pick(local);

        MSIHANDLE session = winsim::installer().openSession({{"CustomActionData", "SERVICE_ACCOUNT"}});
        ASSERT_EQ(ERROR_SUCCESS, SelectUserAccountExt(session));
        const std::string picked = winsim::installer().property(session, "SERVICE_ACCOUNT");
        EXPECT_EQ("WS01\\svc", picked);
        const std::string account = c.account ? c.account : picked;

        EXPECT_EQ(1, QVTSetUserServiceLogonRight(account.c_str()));
        EXPECT_EQ(std::vector<std::wstring>{L"SeServiceLogonRight"}, local.rights);
        EXPECT_EQ(c.lookups, winsim::callCount("LookupAccountNameA"));

        EXPECT_EQ(0, QVTChangeServiceConfigExt("TavikSvc", nullptr, account.c_str(), "pw", nullptr, nullptr));
        EXPECT_EQ(c.expected, winsim::services().at("TavikSvc").account);
        EXPECT_EQ("pw", winsim::services().at("TavikSvc").password.value_or("unset"));
        EXPECT_TRUE(winsim::leaks().empty()) << winsim::describe();
    }
}
} // namespace
