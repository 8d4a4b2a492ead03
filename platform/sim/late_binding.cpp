// The delay-load helper's protocol, run with the library's own hooks (see winsim/late_binding.h).
#include "winsim/late_binding.h"

#include "winsim/processes.h"

#include <delayimp.h>

#include <map>

namespace winsim
{
namespace
{
std::map<std::string, FARPROC>& implementations()
{
    static std::map<std::string, FARPROC> table; // code, not machine state: kept across tests
    return table;
}

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    return s;
}

// The helper's per-process state: module handle per DLL, bound slot per function.
struct LateBinding : Model
{
    const char* name() const override { return "late binding"; }
    std::map<std::string, HMODULE> modules;
    std::map<std::string, FARPROC> slots;
    std::vector<std::string> raised;
    std::vector<std::string> misanswered; // notifications the library's notify hook must not answer
    void describe(std::ostream& out) const override
    {
        for (const auto& [dll, module] : modules)
            out << "  " << dll << ": module " << hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(module)))
                << "\n";
        for (const std::string& r : raised)
            out << "  raised: " << r << "\n";
        for (const std::string& m : misanswered)
            out << "  misanswered: " << m << "\n";
    }
    void leaks(std::vector<std::string>& out) const override
    {
        for (const std::string& r : raised)
            out.push_back("the delay-load helper raised an exception: " + r);
        for (const std::string& m : misanswered)
            out.push_back("the notify hook answered " + m + ": the helper would have called that address");
    }
};

// The helper calls what the notify hook gives at the start and before the function's look-up in place
// of the function itself. The library's hook must give nothing there; an answer is recorded and not
// called, so that the test fails cleanly instead of jumping to a module handle.
void notifyExpectingNothing(LateBinding& binding, unsigned notify, DelayLoadInfo& info, const char* what,
                            const std::string& key)
{
    if (__pfnDliNotifyHook2 && __pfnDliNotifyHook2(notify, &info))
        binding.misanswered.push_back(std::string(what) + " for " + key);
}

[[noreturn]] void raise(LateBinding& binding, std::string what)
{
    binding.raised.push_back(what);
    throw DelayLoadException{std::move(what)};
}
} // namespace

FARPROC lateBoundImplementation(const std::string& library, const char* name)
{
    auto it = implementations().find(library + "!" + name);
    return it == implementations().end() ? nullptr : it->second;
}

FARPROC bindLate(const char* dll, const char* name, FARPROC implementation)
{
    std::string library = lower(dll);
    std::string key = library + "!" + name;
    implementations().emplace(key, implementation);
    LateBinding& binding = model<LateBinding>();
    auto slot = binding.slots.find(key);
    if (slot != binding.slots.end()) return slot->second;

    RuntimeWork runtime;
    DWORD callerError = lastError();
    FARPROC bound = nullptr;
    DelayLoadInfo info = {};
    info.cb = sizeof info;
    info.ppfn = &bound;
    info.szDll = dll;
    info.dlp.fImportByName = TRUE;
    info.dlp.szProcName = name;

    // The real helper's notifications, in its order: start, the load (only for a DLL not yet loaded),
    // the look-up, the end.
    notifyExpectingNothing(binding, dliStartProcessing, info, "dliStartProcessing", key);
    HMODULE module = nullptr;
    auto known = binding.modules.find(library);
    if (known != binding.modules.end())
        module = known->second;
    else
    {
        if (__pfnDliNotifyHook2)
            module = reinterpret_cast<HMODULE>(__pfnDliNotifyHook2(dliNotePreLoadLibrary, &info));
        if (!module) module = LoadLibraryA(dll); // the helper's own load: by bare name, the search order
        if (!module)
        {
            info.dwLastError = lastError();
            if (__pfnDliFailureHook2)
                module = reinterpret_cast<HMODULE>(__pfnDliFailureHook2(dliFailLoadLib, &info));
            if (!module) raise(binding, "loading " + library + " failed");
        }
        binding.modules[library] = module;
        holdByRuntime(reinterpret_cast<uintptr_t>(module));
    }
    info.hmodCur = module;
    notifyExpectingNothing(binding, dliNotePreGetProcAddress, info, "dliNotePreGetProcAddress", key);
    bound = GetProcAddress(module, name);
    if (!bound)
    {
        info.dwLastError = lastError();
        if (__pfnDliFailureHook2) bound = __pfnDliFailureHook2(dliFailGetProc, &info);
        if (!bound) raise(binding, "finding " + key + " failed");
    }
    binding.slots[key] = bound;
    if (__pfnDliNotifyHook2) __pfnDliNotifyHook2(dliNoteEndProcessing, &info); // its answer is not read
    // A binding that worked leaves the caller's last error as it was.
    setLastError(callerError);
    return bound;
}
} // namespace winsim
