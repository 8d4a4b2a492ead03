// Test runner: every test starts on a fresh machine and, fixture or not, a test that leaves
// something behind makes the run fail.
#include "sim_test.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace winsim::test
{
void ExpectNoLeaks()
{
    std::vector<std::string> left = winsim::leaks();
    if (left.empty()) return;
    std::string list;
    for (const std::string& item : left) list += "  " + item + "\n";
    ADD_FAILURE() << "left over at the end of the test:\n" << list << winsim::describe();
}
} // namespace winsim::test

namespace
{
class LeakGuard : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override { winsim::reset(); }
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        std::vector<std::string> left = winsim::leaks();
        if (left.empty()) return;
        std::fprintf(stderr, "%s.%s left resources behind:\n", info.test_suite_name(), info.name());
        for (const std::string& item : left) std::fprintf(stderr, "  %s\n", item.c_str());
        leaked = true;
        winsim::reset();
    }
    bool leaked = false;
};
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // --ansi-code-page=N: every test's machine starts in that ANSI code page (65001: UTF-8).
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--ansi-code-page=", 17) == 0)
            winsim::setDefaultCodePage(static_cast<UINT>(std::strtoul(argv[i] + 17, nullptr, 10)));
    auto* guard = new LeakGuard;
    ::testing::UnitTest::GetInstance()->listeners().Append(guard);
    int result = RUN_ALL_TESTS();
    return result != 0 ? result : (guard->leaked ? 1 : 0);
}
