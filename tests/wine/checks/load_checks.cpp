// Loading and unloading the real DLL: the loader runs its entry point for the process and for every
// thread, and a load that the entry point refuses fails with ERROR_DLL_INIT_FAILED. A refused load
// reads as success under msiexec (Wine reports a custom-action DLL that fails to load as done), so
// the cause is named here.
#include "../harness.h"

#include <string>

namespace
{
using ExistsFn = BOOL(WINAPI*)(const char*);
} // namespace

// A copy under another name is a module of its own: its entry point runs again for the process, for
// a thread that comes and goes while it is loaded, and for the process on unloading.
WINE_CHECK(Load, ACopyLoadsServesAndUnloads)
{
    std::string copy = harness::scratch("load") + "\\VelmoraCopy.dll";
    EXPECT_TRUE(CopyFileA(harness::libraryPath().c_str(), copy.c_str(), FALSE));
    SetLastError(0xdeadbeef);
    HMODULE module = LoadLibraryA(copy.c_str());
    EXPECT_TEXT("loaded", module ? std::string("loaded") : harness::loadFailureCause(GetLastError()));
    if (!module) return;
    EXPECT_TRUE(module != harness::library());

    harness::onFreshThread([] {});
    auto fileExists =
        reinterpret_cast<ExistsFn>(reinterpret_cast<void*>(GetProcAddress(module, "FileExists")));
    EXPECT_TRUE(fileExists != nullptr);
    if (fileExists) EXPECT_TRUE(fileExists(copy.c_str()));

    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(GetModuleHandleA(copy.c_str()) == nullptr);
}
