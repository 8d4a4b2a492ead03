// Every session action and every direct-call export of the library, called on a small simulated machine
// with property values, string arguments, buffer sizes and one injected failure chosen by the fuzzer.
// With the selector's 0x20 bit the fuzzer also fills the machine itself: profile configuration files,
// the remote session, processes, the service's configuration, a version resource and the picker's data.
// Strings and buffers are exactly sized heap copies, so that a byte read or written past one is an ASan
// report; a leftover handle, block or object of any input aborts the run.
#include "fuzz_common.h"

#include "firewall/firewall_exports.h"
#include "framework/path_helpers.h"
#include "product/due_date.h"
#include "product/installation_id.h"
#include "product/netupdate.h"
#include "product/profile_config.h"
#include "product/versions_file.h"
#include "product/webupdate_config.h"
#include "services/account_picker.h"
#include "services/logon_right.h"
#include "services/retry_dialogs.h"
#include "services/service_config.h"
#include "services/service_control.h"
#include "system/file_lists.h"
#include "system/process_termination.h"
#include "system/registration.h"
#include "system/unelevated_launch.h"

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <velmora.h>
#include <winsim/dialogs.h>
#include <winsim/files.h>
#include <winsim/lsa.h>
#include <winsim/msi.h>
#include <winsim/object_picker.h>
#include <winsim/processes.h>
#include <winsim/remote_desktop.h>
#include <winsim/services.h>

namespace
{
constexpr char kId[] = "WS01_20240305_070809012";
constexpr uint8_t kFuzzedMachine = 0x20; // selector bit: the machine's contents come from the input too
constexpr char kProfileConfigDir[] = "C:\\ProgramData\\QVT Systems\\ZRK TaVik\\";

// The properties the session actions read; each gets a fuzzer-chosen value.
const char* const kProperties[] = {
    "INSTALL_DIR",
    "AI_SETUPEXEPATH",
    "TAVIK_VERSION",
    "INSTALL_FILENAME",
    "TAVIK_NETUPDATE_DIR",
    "DIRS_TO_CREATE",
    "FILES_TO_COPY",
    "TAVIKSVC_SERVICE_UNIQUENAME",
    "KVCONNECT_SERVICE_UNIQUENAME",
};

// Simulated functions whose n-th call the fuzzer may make fail.
const char* const kFaultable[] = {
    "MsiGetPropertyA",
    "MsiSetPropertyA",
    "HeapAlloc",
    "LocalAlloc",
    "GlobalAlloc",
    "OpenSCManagerA",
    "OpenServiceA",
    "QueryServiceConfigA",
    "ChangeServiceConfigA",
    "CreateServiceA",
    "StartServiceA",
    "ControlService",
    "CreateDirectoryA",
    "CopyFileA",
    "GetFileAttributesA",
    "GetPrivateProfileStringA",
    "WritePrivateProfileStringA",
    "CoCreateInstance",
    "CoInitializeEx",
    "LsaOpenPolicy",
    "LsaAddAccountRights",
    "LookupAccountNameA",
    "CreateProcessA",
    "OpenProcess",
    "CreateToolhelp32Snapshot",
    "SysAllocString",
    "MultiByteToWideChar",
    "GetFileVersionInfoA",
    "MessageBoxA",
};

// The fuzzer's choices for one call: texts (or null) and sizes, from the input.
class Arguments
{
  public:
    // Keeps a reference to the input, so the arguments are read from where the step's own bytes
    // and texts ended, and the input must outlive this object.
    Arguments(fuzz::Input& in, uint8_t nulls) : in_(in), nulls_(nulls) {}
    // An exact heap copy of the next text; null when the call's null mask says so.
    const char* text()
    {
        // The text is taken from the input even when the result is null, so the arguments after it
        // keep their places.
        std::string value = in_.text();
        // Bit 7 of the mask switches nulls on, and bits 0 to 6 choose the texts. Mask 0x82 makes
        // the second text null (count 1), and the ninth too, as the count wraps at 7. Without bit
        // 7 no text is null.
        bool null = (nulls_ & 0x80) && (nulls_ & (1u << (count_++ % 7)));
        return null ? nullptr : keep(value, value.size() + 1);
    }
    // A writable buffer of exactly `size` bytes holding the next text (cut to fit).
    char* buffer(size_t size)
    {
        // One byte is left for the terminator: size 5 cuts "abcdefg" to "abcd". Size 0 skips the
        // cut, since size - 1 would wrap around, and keep() then copies nothing.
        std::string value = in_.text();
        if (size && value.size() >= size) value.resize(size - 1);
        return keep(value, size);
    }
    // A path in a buffer of exactly its length, the terminator and 0 to 3 bytes of room; the room is `size`.
    char* path(int& size)
    {
        // A text of 4 characters and a room byte of 2 give 4 + 1 + 2 = 7 bytes. With a room of 0
        // there is no space for even one more character, which is the edge case for appending a
        // separator.
        std::string value = in_.text();
        size = static_cast<int>(value.size() + 1 + (in_.byte() & 3));
        return keep(value, static_cast<size_t>(size));
    }
    int size() { return in_.byte() | ((in_.byte() & 3) << 8); } // 0 .. 1023
    int flag() { return in_.byte() & 1; }

  private:
    // Owns the copy until the step's Arguments object ends, so returned pointers stay valid for
    // the whole operation. Bytes behind the copied terminator are left uninitialised. A size of 0
    // still gives a non-null pointer, to a block of one byte that is not written.
    char* keep(const std::string& value, size_t size)
    {
        std::unique_ptr<char[]> copy(new char[size ? size : 1]);
        if (size) std::memcpy(copy.get(), value.c_str(), std::min(value.size() + 1, size));
        kept_.push_back(std::move(copy));
        return kept_.back().get();
    }
    fuzz::Input& in_;
    uint8_t nulls_;
    // Counts texts only, and only while bit 7 of the mask is set; buffers and paths do not move
    // it.
    int count_ = 0;
    std::deque<std::unique_ptr<char[]>> kept_;
};

// Maps each byte to the character of the same number, without the code page. The step through
// unsigned char keeps 0xE4 at 0x00E4; a signed char would be extended to a different, much larger
// value.
std::wstring Widen(const std::string& text)
{
    std::wstring wide;
    for (char c : text)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

// Fills the simulated machine with files, services, processes and one account. It must follow
// freshMachine, whose reset would wipe it, and it takes the first two texts of the input.
void Machine(fuzz::Input& in)
{
    // Ends only at a NUL byte, so it may hold line breaks and add keys or whole sections of its
    // own to the versions file. The same goes for the settings.
    std::string profileName = in.text();
    // Settings of the fuzzer's before the usual ones: the first of a key counts.
    std::string settings = in.text();
    // Settings such as ProfileCount=100 come before the usual ProfileCount=2 and win over it. The
    // data directory named in the default profile exists on this machine, so a lookup with usual
    // values can succeed.
    winsim::fs()
        .addDirectory("C:\\Tavik\\Data")
        .addFile("C:\\Tavik\\tavik.exe", "program")
        .addFile("C:\\Tavik\\addin.dll", "addin")
        .addFile("C:\\Tavik\\tavik_versions.ini",
                 "[Settings]\r\n" + settings + "\r\nInstallId=" + kId +
                     "\r\nProfileCount=2\r\n[Profile1]\r\nName=" + profileName +
                     "\r\n[Profile2]\r\nName=Standardprofil\r\n")
        .addFile("C:\\ProgramData\\QVT Systems\\ZRK TaVik\\tavik_" + std::string(kId) + "_DefaultProfile.ini",
                 "[Settings]\r\nDataPath=C:\\Tavik\\Data\r\n")
        .addFile("C:\\Setup\\TavikSetup.exe", "setup")
        .addFile("C:\\Windows\\System32\\regsvr32.exe", "regsvr32")
        .addDirectory("D:\\Net")
        .addShare("\\\\srv\\share");
    // The string is stored under the same pair of numbers as the translation, so a reader that
    // takes the pair from the translation finds the product name.
    winsim::VersionInfo info;
    info.translation(0x0407, 0x04b0).string(0x0407, 0x04b0, "ProductName", "TaVik Praxis");
    winsim::fs().setVersionInfo("C:\\Tavik\\tavik.exe", info);

    // One running service with a quoted path, an argument and a dependency, one stopped service,
    // and the running service that the first depends on.
    winsim::services().add("TavikSvc").running().path("\"C:\\Tavik\\svc.exe\" -run").dependsOn({"RpcSs"});
    winsim::services().add("KVConnect").stopped();
    winsim::services().add("RpcSs").running();

    // Two processes run from below C:\Tavik and one from elsewhere. The helper refuses to be
    // terminated, which exercises the failure branch without an injected fault.
    winsim::processes().add(0x100, "C:\\Tavik\\tavik.exe");
    winsim::processes().add(0x104, "C:\\Tavik\\Data\\helper.exe").failTerminate(ERROR_ACCESS_DENIED);
    winsim::processes().add(0x108, "C:\\Other\\other.exe");

    winsim::lsa().addAccount(L"TAVIK", L"svc");
}

// `count` raw bytes of the input, NULs included (a SID is mostly zeros).
std::vector<BYTE> Bytes(fuzz::Input& in, size_t count)
{
    std::vector<BYTE> bytes;
    for (size_t i = 0; i < count && !in.empty(); ++i)
        bytes.push_back(in.byte());
    return bytes;
}

WORD Word(fuzz::Input& in)
{
    WORD low = in.byte(); // two statements: the order of the reads is fixed
    return static_cast<WORD>(low | (in.byte() << 8));
}

// Up to three profile configuration files: the name part of each ("DefaultProfile", "Standardprofil",
// one with "_%CN%" or a workstation's name), its DataPath and further lines of its own.
void ProfileFiles(fuzz::Input& in)
{
    for (int n = in.byte() % 4; n > 0; --n)
    {
        std::string namePart = in.text();
        std::string dataPath = in.text();
        std::string more = in.text();
        winsim::fs().addFile(std::string(kProfileConfigDir) + "tavik_" + kId + "_" + namePart + ".ini",
                             "[Settings]\r\nDataPath=" + dataPath + "\r\n" + more);
    }
}

// A console or remote session, the client's name the session reports, or a query that fails.
void RemoteSession(fuzz::Input& in)
{
    uint8_t flags = in.byte();
    winsim::RemoteDesktop& session = winsim::remoteDesktop();
    session.remoteSession = flags & 1;
    session.queryFails = flags & 2;
    session.clientName = in.text();
}

// Up to three more processes with images of the fuzzer's, each able to resist in one way or another.
void MoreProcesses(fuzz::Input& in)
{
    for (int n = in.byte() % 4, i = 0; i < n; ++i)
    {
        std::string image = in.text();
        uint8_t flags = in.byte();
        winsim::SimProcess& p = winsim::processes().add(0x200 + 4 * i, image);
        if (flags & 1) p.failQuery(ERROR_ACCESS_DENIED);
        if (flags & 2) p.failTerminate(ERROR_ACCESS_DENIED);
        if (flags & 4) p.deny(PROCESS_TERMINATE);
        if (flags & 8) p.deny(PROCESS_QUERY_LIMITED_INFORMATION);
        p.exitsOnTerminate = !(flags & 0x10);
    }
}

// What QueryServiceConfigA reports of "TavikSvc": program path, account, display name, start type and
// up to three dependencies.
void ServiceConfiguration(fuzz::Input& in)
{
    winsim::Service& service = winsim::services().at("TavikSvc");
    service.binaryPath = in.text();
    service.account = in.text();
    service.displayName = in.text();
    service.startType = in.byte() % 5;
    service.dependencies.clear();
    for (int n = in.byte() % 4; n > 0; --n)
        service.dependencies.push_back(in.text());
}

// The version resource of a file (empty: the main program): translations, string values (empty name:
// "ProductName") and the damaged forms the simulation knows.
void VersionResource(fuzz::Input& in)
{
    std::string path = in.text();
    winsim::VersionInfo info;
    for (int n = in.byte() % 4; n > 0; --n)
    {
        WORD language = Word(in);
        info.translation(language, Word(in));
    }
    for (int n = in.byte() % 4; n > 0; --n)
    {
        uint8_t which = in.byte();
        // Mostly under a translation of the table, so that the value is found.
        std::pair<WORD, WORD> translation{Word(in), Word(in)};
        if (which < info.translations.size()) translation = info.translations[which];
        std::string name = in.text();
        info.string(translation.first, translation.second, name.empty() ? "ProductName" : name, in.text());
    }
    uint8_t flags = in.byte();
    if (flags & 1) info.countedWithoutTerminator();
    if (flags & 2) info.translationValueNull();
    if (flags & 4) info.translationValueOf(in.byte());
    winsim::fs().setVersionInfo(path.empty() ? "C:\\Tavik\\tavik.exe" : path, info);
}

void FuzzedMachine(fuzz::Input& in)
{
    ProfileFiles(in);
    RemoteSession(in);
    MoreProcesses(in);
    ServiceConfiguration(in);
    VersionResource(in);
}

using Operation = std::function<void(Arguments&, MSIHANDLE)>;

// The input chooses an entry by its index modulo the table size, so adding, removing or moving an
// entry changes what saved inputs do. The choice is a single byte: entries after the 256th could
// not be reached.
const std::vector<Operation>& Operations()
{
    // The table is built once and shared by all inputs, so its entries keep no state. Session
    // actions ignore the arguments and get their values from the properties; direct calls ignore
    // the session.
    static const std::vector<Operation> operations = {
        // --- session actions ---
        [](Arguments&, MSIHANDLE s) { AbortInstallation(s); },
        [](Arguments&, MSIHANDLE s) { IsPreDueDateExt(s); },
        [](Arguments&, MSIHANDLE s) { CreateWebupdateCfg(s); },
        [](Arguments&, MSIHANDLE s) { PrepareNetupdate(s); },
        [](Arguments&, MSIHANDLE s) { GetInstallIdFromVersionsIni(s); },
        [](Arguments&, MSIHANDLE s) { CheckIfTavikIsInstalled(s); },
        [](Arguments&, MSIHANDLE s) { CheckIfTavikDirExists(s); },
        [](Arguments&, MSIHANDLE s) { CheckIfOfficeAddinsAreInstalled(s); },
        [](Arguments&, MSIHANDLE s) { GenerateTavikInstallationId(s); },
        [](Arguments&, MSIHANDLE s) { KillProcessesByPathExt(s); },
        [](Arguments&, MSIHANDLE s) { RegisterOfficeAddins(s); },
        [](Arguments&, MSIHANDLE s) { UnregisterOfficeAddins(s); },
        [](Arguments&, MSIHANDLE s) { WindowsFirewallRemoveRuleExt(s); },
        [](Arguments&, MSIHANDLE s) { QueryServiceConfigExt(s); },
        [](Arguments&, MSIHANDLE s) { DeleteServiceExt(s); },
        [](Arguments&, MSIHANDLE s) { SelectUserAccountExt(s); },
        [](Arguments&, MSIHANDLE s) { RepeatCustomActionKVConnectService(s); },
        [](Arguments&, MSIHANDLE s) { RepeatCustomActionTavikService(s); },
        // --- direct calls ---
        [](Arguments& a, MSIHANDLE)
        {
            // The path sets the size through a reference, so it is made in a statement of its own
            // before the size is passed by value.
            int size = 0;
            char* path = a.path(size);
            AppendTrailingSlash(path, size);
        },
        [](Arguments& a, MSIHANDLE)
        {
            int size = 0;
            RemoveTrailingSlash(a.path(size));
        },
        [](Arguments& a, MSIHANDLE) { FileExists(a.text()); },
        [](Arguments& a, MSIHANDLE) { DirectoryExists(a.text()); },
        [](Arguments& a, MSIHANDLE)
        {
            // The size told to the function is the size of the heap block, so for sizes above 0
            // the first byte written past it is outside the block.
            int size = a.size();
            GetWindowsSystemDirectory(a.buffer(size), size);
        },
        [](Arguments& a, MSIHANDLE)
        {
            const char* path = a.text();
            int size = a.size();
            GetFileVersionProductName(path, a.buffer(size), size);
        },
        [](Arguments& a, MSIHANDLE) { InitTavikInstallation(a.text(), a.flag()); },
        [](Arguments& a, MSIHANDLE)
        {
            const char* dir = a.text();
            int size = a.size();
            GetTavikDefaultProfileDataDir(dir, a.buffer(size), size);
        },
        [](Arguments& a, MSIHANDLE)
        {
            const char* dir = a.text();
            int size = a.size();
            GetTavikDefaultProfileDataDirExt(dir, a.buffer(size), size);
        },
        [](Arguments& a, MSIHANDLE) { IsPreDueDate(a.text()); },
        [](Arguments& a, MSIHANDLE) { ProcessDirectoryCreateList(a.text()); },
        [](Arguments& a, MSIHANDLE) { ProcessDirectoryCreateListExt(a.text()); },
        [](Arguments& a, MSIHANDLE)
        {
            // Function arguments are evaluated in no fixed order. Reading the first text in its
            // own statement makes it the list on every compiler, so a saved input keeps its
            // meaning.
            const char* list = a.text();
            ProcessFileCopyList(list, a.text());
        },
        [](Arguments& a, MSIHANDLE)
        {
            const char* list = a.text();
            ProcessFileCopyListExt(list, a.text());
        },
        [](Arguments& a, MSIHANDLE) { ControlTavikService(a.text(), a.flag()); },
        [](Arguments& a, MSIHANDLE) { QVTStartService(a.text()); },
        [](Arguments& a, MSIHANDLE) { QVTStopService(a.text()); },
        [](Arguments& a, MSIHANDLE)
        {
            // Six texts use mask bits 0 to 5 in this order: mask 0xA0 makes only the last one
            // null.
            const char* name = a.text();
            const char* path = a.text();
            const char* display = a.text();
            const char* dependencies = a.text();
            const char* account = a.text();
            CreateServiceExt(name, path, display, dependencies, account, a.text());
        },
        [](Arguments& a, MSIHANDLE)
        {
            const char* name = a.text();
            // Kept on the heap, so a write past the end of the record is reported. A flag of 0
            // passes null in its place.
            std::unique_ptr<QVTServiceConfig> config(new QVTServiceConfig);
            QVTQueryServiceConfig(name, a.flag() ? config.get() : nullptr);
        },
        [](Arguments& a, MSIHANDLE)
        {
            const char* name = a.text();
            // The fields point at copies owned by the arguments, which outlive the call. Each can
            // be null by itself: the name has bit 0, so mask 0x82 clears only the program path.
            // With flag 0 the texts are still read, but the record is not passed.
            std::unique_ptr<QVTServiceConfigChange> change(new QVTServiceConfigChange);
            change->programPath = a.text();
            change->accountName = a.text();
            change->password = a.text();
            change->displayName = a.text();
            change->dependencies = a.text();
            QVTChangeServiceConfig(name, a.flag() ? change.get() : nullptr);
        },
        [](Arguments& a, MSIHANDLE)
        {
            const char* name = a.text();
            const char* path = a.text();
            const char* account = a.text();
            const char* password = a.text();
            const char* display = a.text();
            QVTChangeServiceConfigExt(name, path, account, password, display, a.text());
        },
        [](Arguments& a, MSIHANDLE)
        {
            const char* name = a.text();
            QVTChangeServiceDescription(name, a.text());
        },
        [](Arguments& a, MSIHANDLE)
        {
            const char* name = a.text();
            QVTChangeServiceDescriptionExt(name, a.text());
        },
        [](Arguments& a, MSIHANDLE) { QVTDeleteService(a.text()); },
        [](Arguments& a, MSIHANDLE) { QVTSetServiceDelayedAutoStart(a.text()); },
        [](Arguments& a, MSIHANDLE) { QVTSetUserServiceLogonRight(a.text()); },
        [](Arguments& a, MSIHANDLE) { QVTSetUserServiceLogonRightExt(a.text()); },
        [](Arguments& a, MSIHANDLE)
        {
            // The answer of the picker has been set by ScriptPicker before this runs, so no window
            // is waited for.
            int size = a.size();
            QVTSelectUserAccount(nullptr, a.buffer(size), size);
        },
        [](Arguments& a, MSIHANDLE)
        {
            const char* path = a.text();
            KillProcessesByPath(path, a.flag());
        },
        [](Arguments& a, MSIHANDLE)
        {
            // The first flag chooses the system folder and the second the direction: 1 then 0
            // registers with the tool of the native folder.
            const char* path = a.text();
            int native = a.flag();
            RegSvrDll(path, native, a.flag());
        },
        [](Arguments& a, MSIHANDLE)
        {
            // Mask 0x81 gives a null program, which is refused with FALSE; mask 0x82 gives null
            // parameters, which leaves just the quoted program as the command line.
            const char* program = a.text();
            ShellExecNonElevated(program, a.text());
        },
        [](Arguments& a, MSIHANDLE)
        {
            const char* image = a.text();
            WindowsFirewallAddApp(image, a.text());
        },
        [](Arguments& a, MSIHANDLE) { WindowsFirewallRemoveApp(a.text()); },
        [](Arguments& a, MSIHANDLE)
        {
            const char* name = a.text();
            const char* path = a.text();
            const char* description = a.text();
            WindowsFirewallAddRule(name, path, description, a.text());
        },
        [](Arguments& a, MSIHANDLE) { WindowsFirewallRemoveRule(a.text()); },
    };
    return operations;
}

// The account picker: a cancel, or a pick of an account whose name the fuzzer chose.
void ScriptPicker(fuzz::Input& in, uint8_t choice)
{
    if (choice & 1)
        winsim::objectPicker().cancel();
    else
        winsim::objectPicker().pick(winsim::lsa().addAccount(Widen(in.text()), Widen(in.text())));
}

// The objectSID value as the directory may hand it back: of any type, with a known account's SID cut
// short or changed, or with bytes of the fuzzer's.
void ScriptPickerData(fuzz::Input& in)
{
    static constexpr VARTYPE kTypes[] = {
        VT_ARRAY | VT_UI1, VT_ARRAY | VT_I4, VT_ARRAY | VT_I2, VT_ARRAY | VT_VARIANT, VT_BSTR, VT_UI1, VT_I4,
        VT_NULL,
    };
    using Attribute = winsim::PickerSelection::Attribute;
    winsim::ObjectPicker& picker = winsim::objectPicker();
    uint8_t kind = in.byte();
    // The byte array mostly, so that the SID checks are what the fuzzer works on.
    uint8_t type = in.byte();
    VARTYPE vt = type & 0x80 ? kTypes[type % std::size(kTypes)] : static_cast<VARTYPE>(VT_ARRAY | VT_UI1);
    switch (kind % 7)
    {
    case 0:
        picker.cancel();
        break;
    case 1:
        ScriptPicker(in, 0);
        break;
    case 2:
    {
        std::vector<BYTE> sid = winsim::lsa().account(L"TAVIK\\svc").sid;
        size_t keep = in.byte();
        size_t at = in.byte();
        BYTE value = in.byte();
        if (at < sid.size()) sid[at] = value;
        if (keep < sid.size()) sid.resize(keep);
        picker.pickValue(vt, sid);
        break;
    }
    case 3:
        picker.pickValue(vt, Bytes(in, in.byte() % 80));
        break;
    case 4:
        picker.pickWithout(Attribute::Empty);
        break;
    case 5:
        picker.pickWithout(Attribute::Missing);
        break;
    default:
        picker.pickWithout(Attribute::NullArray);
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    uint8_t selector = in.byte();
    fuzz::freshMachine(selector);
    Machine(in);
    if (selector & kFuzzedMachine) FuzzedMachine(in);
    // Up to 99999999 profiles are valid and walked one by one: far too slow for one input of a fuzzer.
    if (velmora::ReadProfileCount("C:\\Tavik\\tavik_versions.ini") > 64)
    {
        winsim::reset();
        return 0;
    }
    winsim::clearCalls();
    std::map<std::string, std::string> properties;
    for (const char* name : kProperties)
        properties[name] = in.text();
    MSIHANDLE session = winsim::installer().openSession(properties);

    for (int step = 0; step < 6 && !in.empty(); ++step)
    {
        const auto& operations = Operations();
        const Operation& operation = operations[in.byte() % operations.size()];
        uint8_t nulls = in.byte();
        uint8_t fault = in.byte();
        uint8_t nth = in.byte();
        winsim::installer().setProperty(session, "CustomActionData", in.text());
        if (selector & kFuzzedMachine)
            ScriptPickerData(in);
        else
            ScriptPicker(in, nulls >> 4);
        // No box waits for a user: every question is answered No.
        winsim::dialogs().answers.assign(8, IDNO);
        std::optional<winsim::Fault> injected;
        if (fault < std::size(kFaultable))
        {
            std::string fn = kFaultable[fault];
            // The COM functions report an HRESULT, the others a last error.
            DWORD error =
                fn.rfind("Co", 0) == 0 ? static_cast<DWORD>(E_OUTOFMEMORY) : ERROR_NOT_ENOUGH_MEMORY;
            injected.emplace(winsim::failCall(fn, 1 + nth % 4, error));
        }
        Arguments arguments(in, nulls);
        operation(arguments, (selector & 0x40) ? 0 : session);
        injected.reset();
        winsim::dialogs().answers.clear();
        winsim::objectPicker().selections.clear();
        winsim::objectPicker().invokeResult = S_OK;
    }
    fuzz::requireNoLeaks();
    return 0;
}
