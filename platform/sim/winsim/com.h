// The COM runtime: apartments per thread, a registry of classes for CoCreateInstance, tracked BSTRs
// and reference-counted objects. A subsystem's simulated COM class derives from ComClass<Interfaces...>.
#pragma once
#include "winsim/core.h"

#include <oaidl.h>
#include <objbase.h>
#include <oleauto.h>

#include <functional>
#include <thread>
#include <type_traits>

namespace winsim
{
class Com;

// "{304CE942-6E39-40D8-943A-B913C40C9CD4}"
std::string guidText(REFGUID guid);

// The identifier of a simulated interface; each subsystem specialises this for the interfaces it simulates.
template <class I> const IID& iidOf();
template <> inline const IID& iidOf<IUnknown>()
{
    return IID_IUnknown;
}
template <> inline const IID& iidOf<IDispatch>()
{
    return IID_IDispatch;
}

enum class Apartment
{
    None,
    SingleThreaded,
    MultiThreaded
};

// The reference count and apartment bookkeeping of a simulated COM object. The Com model owns the
// memory until reset, so a call through a released pointer is recorded instead of touching freed memory.
class ComObject
{
  public:
    explicit ComObject(std::string name);
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    const std::string& objectName() const { return name_; }
    ULONG refCount() const { return refs_; }

    HRESULT queryInterface(REFIID riid, void** ppv);
    ULONG addRef();
    ULONG release();
    // Records a problem when a method is called on a released object or after the apartment it was
    // made in has been left. Simulated methods call it first.
    void checkUse(const char* method);
    // CoCreateInstance hands out the reference of its QueryInterface and drops the creation's.
    void dropCreationReference() { --refs_; }

  protected:
    virtual void* findInterface(REFIID riid) = 0;

  private:
    friend class Com;

    std::string name_;
    ULONG refs_ = 0;
    std::thread::id thread_;
    long membership_ = 0; // the apartment membership the object was made in (0: none)
};

// Implements IUnknown (and IDispatch without a type library) for the listed interfaces.
template <class First, class... Rest> class ComClass : public ComObject, public First, public Rest...
{
  public:
    using ComObject::ComObject;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override
    {
        return queryInterface(riid, ppvObject);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    // IDispatch, for interfaces that are dual: late binding is not simulated.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo)
    {
        if (pctinfo) *pctinfo = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo)
    {
        if (ppTInfo) *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
    {
        return E_NOTIMPL;
    }

  protected:
    void* findInterface(REFIID riid) override
    {
        if (riid == IID_IUnknown) return static_cast<IUnknown*>(static_cast<First*>(this));
        void* found = match<First>(riid);
        ((found = found ? found : match<Rest>(riid)), ...);
        if (!found && riid == IID_IDispatch)
        {
            found = dispatchOf<First>();
            ((found = found ? found : dispatchOf<Rest>()), ...);
        }
        return found;
    }

  private:
    template <class I> void* match(REFIID riid)
    {
        return riid == iidOf<I>() ? static_cast<I*>(this) : nullptr;
    }
    template <class I> void* dispatchOf()
    {
        if constexpr (std::is_base_of_v<IDispatch, I>)
            return static_cast<IDispatch*>(static_cast<I*>(this));
        else
            return nullptr;
    }
};

struct ComClassEntry
{
    std::string name;
    std::function<ComObject*()> make; // a new object holding one reference
    DWORD contexts = CLSCTX_INPROC_SERVER;
    HRESULT unavailable = S_OK;  // a failure: CoCreateInstance returns it
    bool createsNothing = false; // CoCreateInstance returns S_OK but hands out a null pointer
};

class Com : public Model
{
  public:
    Com();
    ~Com() override;
    const char* name() const override { return "com"; }
    void describe(std::ostream& out) const override;
    void leaks(std::vector<std::string>& out) const override;

    // --- classes ---
    void registerClass(REFCLSID clsid, std::string name, std::function<ComObject*()> make,
                       DWORD contexts = CLSCTX_INPROC_SERVER);
    void unregisterClass(REFCLSID clsid);
    // CoCreateInstance of the class fails with `hr` (REGDB_E_CLASSNOTREG: as if not installed).
    void setUnavailable(REFCLSID clsid, HRESULT hr = REGDB_E_CLASSNOTREG);
    // CoCreateInstance of the class reports S_OK and hands out a null pointer (a broken server).
    void setCreatesNothing(REFCLSID clsid);
    const ComClassEntry* findClass(REFCLSID clsid) const;
    std::string className(REFCLSID clsid) const; // the registered name, or the GUID's text
    // Names for interface identifiers in the call log.
    void registerInterface(REFIID iid, std::string name);
    std::string interfaceName(REFIID iid) const; // the registered name, or the GUID's text

    // A new object of type T, owned by the runtime, with one reference for the caller.
    template <class T, class... Args> T* make(Args&&... args)
    {
        auto object = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = object.get();
        adopt(std::move(object));
        return raw;
    }
    std::vector<const ComObject*> liveObjects() const;

    // --- apartments (of the calling thread) ---
    // The test's own membership, e.g. a thread the host put into the multithreaded apartment: not a leak.
    void joinApartment(Apartment kind);
    void leaveApartment();
    Apartment apartment() const;
    int depth() const; // memberships of the calling thread

    // --- BSTRs ---
    bool isLiveBstr(BSTR s) const;
    // A BSTR argument for the call log: its text, "(null)", or a marker for a pointer that is no live
    // BSTR (never read through).
    std::string bstrText(BSTR s) const;
    size_t liveBstrCount() const { return bstrs_.size(); }

    // Misuse the runtime saw (Release after CoUninitialize, a second Release of a dead object,
    // SysFreeString of a pointer that is no BSTR ...); reported with the leaks.
    void problem(std::string text) { problems_.push_back(std::move(text)); }
    const std::vector<std::string>& problems() const { return problems_; }

    // --- used by the simulated functions ---
    HRESULT initialize(DWORD flags);
    void uninitialize();
    BSTR allocBstr(const OLECHAR* s, UINT length);
    bool freeBstr(BSTR s);

  private:
    void adopt(std::unique_ptr<ComObject> object);
    struct ThreadState
    {
        Apartment kind = Apartment::None;
        std::vector<long> stack; // memberships not yet left, innermost last, the test's own included
        int testDepth = 0;       // of those, the test's own (always the outermost)
    };
    ThreadState& thread();
    const ThreadState* findThread(std::thread::id id) const;
    friend class ComObject;

    struct BstrEntry
    {
        std::unique_ptr<char[]> memory;
        std::string text;
    };
    std::vector<std::pair<CLSID, ComClassEntry>> classes_;
    std::vector<std::pair<IID, std::string>> interfaces_;
    std::vector<std::unique_ptr<ComObject>> objects_;
    std::map<std::thread::id, ThreadState> threads_;
    std::map<BSTR, BstrEntry> bstrs_;                 // live BSTRs, with their text for the leak report
    std::vector<std::unique_ptr<char[]>> freedBstrs_; // kept until reset: a stale pointer reads stale text
    std::vector<std::string> problems_;
};
Com& com();

// Owns one reference of a simulated interface pointer in a test.
template <class I> class ComRef
{
  public:
    ComRef() = default;
    explicit ComRef(I* p) : p_(p) {}
    ~ComRef()
    {
        if (p_) p_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    I* get() const { return p_; }
    I* operator->() const { return p_; }
    I** put() { return &p_; }
    void** putVoid() { return reinterpret_cast<void**>(&p_); }

  private:
    I* p_ = nullptr;
};
} // namespace winsim
