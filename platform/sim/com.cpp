// The COM runtime of ole32 and the BSTR and VARIANT helpers of oleaut32.
#include "winsim/com.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace winsim;

extern "C" const IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
extern "C" const IID IID_IDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace winsim
{
void installObjectPicker(Com& runtime); // object_picker.cpp
void installFirewallClasses(Com& com);  // firewall.cpp

namespace
{
// The classes the simulated Windows has installed: each subsystem that simulates COM classes adds
// its installer here.
const std::vector<void (*)(Com&)>& classInstallers()
{
    static const std::vector<void (*)(Com&)> installers = {
        installObjectPicker,
        installFirewallClasses,
    };
    return installers;
}

// Memberships are numbered so that leaving one and joining again is not mistaken for the same one.
long g_nextMembership = 1;

struct BstrBlock
{
    UINT bytes; // the length prefix, in bytes without the terminator
    OLECHAR text[1];
};

BstrBlock* blockOf(BSTR s)
{
    return reinterpret_cast<BstrBlock*>(reinterpret_cast<char*>(s) - offsetof(BstrBlock, text));
}
} // namespace

std::string guidText(REFGUID g)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

Com& com()
{
    return model<Com>();
}

// --- objects ---
ComObject::ComObject(std::string name) : name_(std::move(name)) {}

HRESULT ComObject::queryInterface(REFIID riid, void** ppv)
{
    checkUse("QueryInterface");
    if (!ppv) return E_POINTER;
    *ppv = findInterface(riid);
    if (!*ppv) return E_NOINTERFACE;
    addRef();
    return S_OK;
}

ULONG ComObject::addRef()
{
    if (refs_ == 0) com().problem("AddRef of " + name_ + " after its last Release");
    return ++refs_;
}

ULONG ComObject::release()
{
    logCall("Release", {name_});
    Com& c = com();
    if (refs_ == 0)
    {
        c.problem("Release of " + name_ + " after its last Release");
        return 0;
    }
    const Com::ThreadState* state = c.findThread(thread_);
    bool joined = membership_ == 0 || (state && std::find(state->stack.begin(), state->stack.end(),
                                                          membership_) != state->stack.end());
    if (!joined) c.problem("Release of " + name_ + " after CoUninitialize");
    return --refs_;
}

void ComObject::checkUse(const char* method)
{
    Com& c = com();
    if (refs_ == 0) c.problem(std::string(method) + " called on " + name_ + " after its last Release");
    const Com::ThreadState* state = c.findThread(thread_);
    bool joined = membership_ == 0 || (state && std::find(state->stack.begin(), state->stack.end(),
                                                          membership_) != state->stack.end());
    if (!joined) c.problem(std::string(method) + " called on " + name_ + " after CoUninitialize");
}

// --- the runtime model ---
Com::Com()
{
    for (auto install : classInstallers())
        install(*this);
}

Com::~Com() = default;

void Com::describe(std::ostream& out) const
{
    for (const auto& [id, t] : threads_)
        out << "  thread: "
            << (t.kind == Apartment::SingleThreaded  ? "STA"
                : t.kind == Apartment::MultiThreaded ? "MTA"
                                                     : "none")
            << ", " << t.stack.size() << " memberships (" << t.testDepth << " of the test)\n";
    for (const auto& object : objects_)
        if (object->refs_) out << "  object " << object->name_ << ": " << object->refs_ << " references\n";
    for (const auto& [s, entry] : bstrs_)
        out << "  BSTR '" << entry.text << "'\n";
    for (const std::string& p : problems_)
        out << "  problem: " << p << "\n";
}

void Com::leaks(std::vector<std::string>& out) const
{
    for (const auto& [id, t] : threads_)
    {
        int own = static_cast<int>(t.stack.size()) - t.testDepth;
        if (own > 0)
            out.push_back("apartment left joined: " + std::to_string(own) +
                          " CoInitializeEx not balanced by CoUninitialize");
    }
    for (const auto& object : objects_)
        if (object->refs_)
            out.push_back("COM object " + object->name_ + " with " + std::to_string(object->refs_) +
                          " references left");
    for (const auto& [s, entry] : bstrs_)
        out.push_back("BSTR not freed: '" + entry.text + "'");
    for (const std::string& p : problems_)
        out.push_back("COM misuse: " + p);
}

void Com::registerClass(REFCLSID clsid, std::string name, std::function<ComObject*()> make, DWORD contexts)
{
    unregisterClass(clsid);
    classes_.push_back({clsid, ComClassEntry{std::move(name), std::move(make), contexts}});
}

void Com::unregisterClass(REFCLSID clsid)
{
    classes_.erase(
        std::remove_if(classes_.begin(), classes_.end(), [&](const auto& c) { return c.first == clsid; }),
        classes_.end());
}

void Com::setUnavailable(REFCLSID clsid, HRESULT hr)
{
    for (auto& [id, entry] : classes_)
        if (id == clsid) entry.unavailable = hr;
}

void Com::setCreatesNothing(REFCLSID clsid)
{
    for (auto& [id, entry] : classes_)
        if (id == clsid) entry.createsNothing = true;
}

const ComClassEntry* Com::findClass(REFCLSID clsid) const
{
    for (const auto& [id, entry] : classes_)
        if (id == clsid) return &entry;
    return nullptr;
}

std::string Com::className(REFCLSID clsid) const
{
    const ComClassEntry* entry = findClass(clsid);
    return entry ? entry->name : guidText(clsid);
}

void Com::registerInterface(REFIID iid, std::string name)
{
    for (auto& [id, n] : interfaces_)
        if (id == iid)
        {
            n = std::move(name);
            return;
        }
    interfaces_.push_back({iid, std::move(name)});
}

std::string Com::interfaceName(REFIID iid) const
{
    if (iid == IID_IUnknown) return "IUnknown";
    if (iid == IID_IDispatch) return "IDispatch";
    for (const auto& [id, n] : interfaces_)
        if (id == iid) return n;
    return guidText(iid);
}

void Com::adopt(std::unique_ptr<ComObject> object)
{
    object->refs_ = 1;
    object->thread_ = std::this_thread::get_id();
    const ThreadState* state = findThread(object->thread_);
    object->membership_ = state && !state->stack.empty() ? state->stack.back() : 0;
    objects_.push_back(std::move(object));
}

std::vector<const ComObject*> Com::liveObjects() const
{
    std::vector<const ComObject*> out;
    for (const auto& object : objects_)
        if (object->refs_) out.push_back(object.get());
    return out;
}

Com::ThreadState& Com::thread()
{
    return threads_[std::this_thread::get_id()];
}

const Com::ThreadState* Com::findThread(std::thread::id id) const
{
    auto it = threads_.find(id);
    return it == threads_.end() ? nullptr : &it->second;
}

void Com::joinApartment(Apartment kind)
{
    ThreadState& t = thread();
    if (!t.stack.empty() && t.kind != kind)
    {
        problem("the test joined an apartment of another kind than the thread's");
        return;
    }
    t.kind = kind;
    t.stack.push_back(g_nextMembership++);
    ++t.testDepth;
}

void Com::leaveApartment()
{
    ThreadState& t = thread();
    if (t.testDepth == 0) return;
    --t.testDepth;
    t.stack.pop_back();
    if (t.stack.empty()) t.kind = Apartment::None;
}

Apartment Com::apartment() const
{
    const ThreadState* t = findThread(std::this_thread::get_id());
    return t ? t->kind : Apartment::None;
}

int Com::depth() const
{
    const ThreadState* t = findThread(std::this_thread::get_id());
    return t ? static_cast<int>(t->stack.size()) : 0;
}

HRESULT Com::initialize(DWORD flags)
{
    ThreadState& t = thread();
    Apartment wanted =
        (flags & COINIT_APARTMENTTHREADED) ? Apartment::SingleThreaded : Apartment::MultiThreaded;
    if (!t.stack.empty() && t.kind != wanted) return RPC_E_CHANGED_MODE;
    bool first = t.stack.empty();
    t.kind = wanted;
    t.stack.push_back(g_nextMembership++);
    return first ? S_OK : S_FALSE;
}

void Com::uninitialize()
{
    ThreadState& t = thread();
    if (t.stack.empty())
    {
        problem("CoUninitialize without a matching CoInitializeEx");
        return;
    }
    if (static_cast<int>(t.stack.size()) == t.testDepth)
    {
        problem("CoUninitialize left an apartment membership that the test had joined");
        --t.testDepth;
    }
    t.stack.pop_back();
    if (t.stack.empty()) t.kind = Apartment::None;
}

BSTR Com::allocBstr(const OLECHAR* s, UINT length)
{
    size_t bytes = offsetof(BstrBlock, text) + (static_cast<size_t>(length) + 1) * sizeof(OLECHAR);
    auto memory = std::make_unique<char[]>(bytes);
    auto* block = reinterpret_cast<BstrBlock*>(memory.get());
    block->bytes = length * sizeof(OLECHAR);
    if (s)
        std::memcpy(block->text, s, length * sizeof(OLECHAR));
    else
        std::memset(block->text, 0, length * sizeof(OLECHAR));
    block->text[length] = 0;
    BSTR result = block->text;
    bstrs_[result] = {std::move(memory), text(std::wstring(result, length).c_str())};
    return result;
}

bool Com::freeBstr(BSTR s)
{
    auto it = bstrs_.find(s);
    if (it == bstrs_.end()) return false;
    freedBstrs_.push_back(std::move(it->second.memory));
    bstrs_.erase(it);
    return true;
}

bool Com::isLiveBstr(BSTR s) const
{
    return bstrs_.count(s) != 0;
}

std::string Com::bstrText(BSTR s) const
{
    if (!s) return "(null)";
    auto it = bstrs_.find(s);
    return it == bstrs_.end() ? std::string("(not a live BSTR)") : it->second.text;
}
} // namespace winsim

// --- ole32 ---
extern "C" HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit)
{
    logCall("CoInitializeEx", {pvReserved ? "ptr" : "(null)", hex(dwCoInit)});
    if (auto e = injected("CoInitializeEx")) return static_cast<HRESULT>(*e);
    if (pvReserved) return E_INVALIDARG;
    return com().initialize(dwCoInit);
}

extern "C" HRESULT WINAPI CoInitialize(LPVOID pvReserved)
{
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

extern "C" void WINAPI CoUninitialize(void)
{
    logCall("CoUninitialize");
    com().uninitialize();
}

extern "C" HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                           REFIID riid, LPVOID* ppv)
{
    Com& c = com();
    logCall("CoCreateInstance",
            {c.className(rclsid), pUnkOuter ? "outer" : "(null)", hex(dwClsContext), c.interfaceName(riid)});
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (auto e = injected("CoCreateInstance")) return static_cast<HRESULT>(*e);
    if (c.depth() == 0) return CO_E_NOTINITIALIZED;
    const ComClassEntry* entry = c.findClass(rclsid);
    if (!entry || !(entry->contexts & dwClsContext)) return REGDB_E_CLASSNOTREG;
    if (FAILED(entry->unavailable)) return entry->unavailable;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    if (entry->createsNothing) return S_OK;
    ComObject* object = entry->make();
    HRESULT hr = object->queryInterface(riid, ppv);
    // The creation's own reference goes; the caller keeps the one from QueryInterface. Not logged:
    // the caller never held it.
    object->dropCreationReference();
    return hr;
}

extern "C" LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb)
{
    if (injected("CoTaskMemAlloc")) return nullptr;
    return allocBlock("CoTaskMemAlloc", cb, false);
}

extern "C" void WINAPI CoTaskMemFree(LPVOID pv)
{
    if (pv && !freeBlock("CoTaskMemAlloc", pv))
        com().problem("CoTaskMemFree of a block that CoTaskMemAlloc did not give");
}

// --- oleaut32 ---
extern "C" BSTR WINAPI SysAllocString(const OLECHAR* psz)
{
    logCall("SysAllocString", {text(psz)});
    if (auto e = injected("SysAllocString")) return nullptr;
    if (!psz) return nullptr;
    return com().allocBstr(psz, static_cast<UINT>(std::wcslen(psz)));
}

extern "C" BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui)
{
    logCall("SysAllocStringLen",
            {strIn ? text(std::wstring(strIn, ui).c_str()) : "(null)", std::to_string(ui)});
    if (auto e = injected("SysAllocStringLen")) return nullptr;
    return com().allocBstr(strIn, ui);
}

extern "C" void WINAPI SysFreeString(BSTR bstrString)
{
    logCall("SysFreeString", {com().bstrText(bstrString)});
    if (!bstrString) return;
    if (!com().freeBstr(bstrString)) com().problem("SysFreeString of a pointer that is no live BSTR");
}

extern "C" UINT WINAPI SysStringByteLen(BSTR bstr)
{
    if (!bstr) return 0;
    if (!com().isLiveBstr(bstr))
    {
        com().problem("SysStringByteLen of a pointer that is no live BSTR");
        return 0;
    }
    return blockOf(bstr)->bytes;
}

extern "C" UINT WINAPI SysStringLen(BSTR pbstr)
{
    if (!pbstr) return 0;
    if (!com().isLiveBstr(pbstr))
    {
        com().problem("SysStringLen of a pointer that is no live BSTR");
        return 0;
    }
    return blockOf(pbstr)->bytes / sizeof(OLECHAR);
}

extern "C" void WINAPI VariantInit(VARIANTARG* pvarg)
{
    if (pvarg) pvarg->vt = VT_EMPTY;
}

extern "C" HRESULT WINAPI VariantClear(VARIANTARG* pvarg)
{
    if (!pvarg) return E_INVALIDARG;
    switch (pvarg->vt)
    {
    case VT_BSTR:
        SysFreeString(pvarg->bstrVal);
        break;
    case VT_UNKNOWN:
        if (pvarg->punkVal) pvarg->punkVal->Release();
        break;
    case VT_DISPATCH:
        if (pvarg->pdispVal) pvarg->pdispVal->Release();
        break;
    default:
        break;
    }
    pvarg->vt = VT_EMPTY;
    return S_OK;
}
