// velcall: calls one export of Velmora.dll from the command line, without writing a package.
//   velcall [--dll PATH] [--prop NAME=VALUE]... EXPORT [ARG...]
//   velcall --list | --help
// A session action runs on a fresh installer session holding the given properties; velcall prints
// the lines it writes into the installer's log, its result and every property whose value changed.
// A direct-call export gets its arguments typed by the export's signature; velcall prints the result
// and the buffers or records it filled.
// Exit codes: 0 the export was called; 1 it was called and wrote past a buffer; 2 nothing was called
// (command line, unknown export, export missing from the DLL, DLL not loadable); 3 no installer
// session could be made.
#include "msi_package.h"
#include "signatures.h"

#include <windows.h>

#include <msi.h>
#include <msiquery.h>
#include <velmora.h> // the service records; the exports themselves are resolved by name

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace velcall;

namespace
{
// Each writable buffer is followed by this many bytes of kGuard. RunDirectCall reports an overrun
// when one of them has changed after the call.
constexpr size_t kGuardBytes = 16;
constexpr unsigned char kGuard = 0xCD;

// The command line after parsing. The arguments stay raw text until PrepareArguments types them by
// the signature; an empty dll stands for the one that DefaultDll names. Properties keep their
// order, so when a name is given twice the later value is the one that remains set.
struct Options
{
    std::string dll;
    std::vector<std::pair<std::string, std::string>> properties;
    std::string exportName;
    std::vector<std::string> args;
};

// Returns the exit code for "nothing was called", so that main can report and leave in one
// statement.
int UsageError(const std::string& message)
{
    std::fprintf(stderr, "velcall: %s\n", message.c_str());
    return 2;
}

// The whole usage: velcall --help, and a command line without an export.
void PrintUsage(FILE* out)
{
    std::fputs("usage: velcall [--dll PATH] [--prop NAME=VALUE]... EXPORT [ARG...]\n"
               "       velcall --list     every export with its arguments\n"
               "       velcall --help     this text\n"
               "options (before EXPORT):\n"
               "  --dll PATH          the DLL to load; default: the Velmora.dll beside velcall.exe\n"
               "  --prop NAME=VALUE   a property of the session (session actions only; CustomActionData\n"
               "                      among them); may be repeated\n"
               "session actions take no ARG: they run on a fresh installer session without user interface\n"
               "  (UILevel 2; --prop UILevel=5 brings the retry questions back). velcall prints the lines\n"
               "  the action writes into the installer's log as they come, then the result and every\n"
               "  property whose value changed.\n"
               "direct calls take one ARG per argument, typed by the export:\n"
               "  TEXT                a text, as written\n"
               "  text:VALUE          the text VALUE itself, whatever it looks like: text:null passes\n"
               "                      \"null\", text:null: passes \"null:\", text: the empty text\n"
               "  null:               the null pointer (the colon belongs to it), for a text or a buffer;\n"
               "                      a bare null is refused: write null: or text:null\n"
               "  INTEGER             decimal, 0x... hexadecimal or 0... octal, -2147483648 to 0xFFFFFFFF\n"
               "  buf:N, buf:N:TEXT   a writable buffer of N bytes (0 to 1048576), zeroed and then\n"
               "                      holding TEXT; its size N is passed too where the export takes one;\n"
               "                      null: gives a null buffer of size 0\n"
               "  QVTQueryServiceConfig fills its QVTServiceConfig record (no ARG for it);\n"
               "  QVTChangeServiceConfig takes the five texts of its QVTServiceConfigChange record.\n"
               "  velcall prints the result, each buffer and the filled record. The failure lines of a\n"
               "  direct call go to the debug output (under Wine: WINEDEBUG=-all,warn+debugstr).\n"
               "exit codes:\n"
               "  0  the export was called, whatever it returned\n"
               "  1  it was called and wrote past the end of a buffer\n"
               "  2  nothing was called: command line, unknown export, wrong argument count or type,\n"
               "     an export the DLL does not have, a DLL that does not load\n"
               "  3  no installer session could be made\n",
               out);
}

// Shows text up to its terminator, reading at most `limit` bytes. Control characters become \xNN,
// so a line break prints as \x0A and the output stays on one line. With a limit of 4, the bytes a
// b 0 c give "ab", while a b c d give "abcd" (not terminated).
std::string Quoted(const char* text, size_t limit)
{
    std::string out = "\"";
    size_t i = 0;
    for (; i < limit && text[i]; ++i)
    {
        // Without the unsigned type, bytes from 0x80 up could be negative and would pass for
        // control characters.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
        {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
        else
        {
            out += static_cast<char>(c);
        }
    }
    out += "\"";
    // Reaching the limit means that no zero byte was found. Callers that pass a std::string
    // therefore give its size plus 1, to take in the terminator.
    if (i == limit) out += " (not terminated)";
    return out;
}

// The owner of everything an argument points to, alive for the call.
struct Prepared
{
    // One writable buffer with the number of its command-line argument, counted from 1, which the
    // messages use.
    struct Buf
    {
        size_t argument;
        size_t size;
        std::vector<char> storage; // size bytes, then the guard
    };
    // The 32-bit words of the call in parameter order: values as they are, pointers as addresses
    // into the members below.
    std::vector<DWORD> stack;
    std::vector<std::unique_ptr<Buf>> buffers;
    // Each string has its own allocation because a short string keeps its characters inside the
    // object: in a plain vector of strings, growth would move them and leave the addresses in
    // `stack` dangling.
    std::vector<std::unique_ptr<std::string>> texts;
    std::unique_ptr<QVTServiceConfig> config;
    std::unique_ptr<QVTServiceConfigChange> change;
};

// Fits an address into one argument word. This keeps the whole address only in a 32-bit process,
// which the calls below assume as well.
DWORD Pointer(const void* p)
{
    return static_cast<DWORD>(reinterpret_cast<UINT_PTR>(p));
}

// Accepts signed and unsigned 32-bit values: -1 and 4294967295 both give 0xFFFFFFFF. `value` is
// left alone on failure.
bool ParseInteger(const std::string& text, DWORD& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    // Base 0 takes the base from the prefix: 0x10 is 16, and 010 is octal and gives 8. A number
    // too large for long long is clamped and then fails the range check below.
    long long n = std::strtoll(text.c_str(), &end, 0);
    if (*end != '\0' || n < -2147483648LL || n > 0xFFFFFFFFLL) return false;
    value = static_cast<DWORD>(n);
    return true;
}

// "null" in any case, as C and the script languages spell the null pointer: which of the two was
// meant cannot be told, and taking it as the text once created a service with the account "null".
bool IsBareNull(const std::string& arg)
{
    return arg.size() == 4 && std::tolower(static_cast<unsigned char>(arg[0])) == 'n' &&
           std::tolower(static_cast<unsigned char>(arg[1])) == 'u' &&
           std::tolower(static_cast<unsigned char>(arg[2])) == 'l' &&
           std::tolower(static_cast<unsigned char>(arg[3])) == 'l';
}

std::string ArgumentName(size_t index, const char* label)
{
    return "argument " + std::to_string(index) + " (" + label + ")";
}

// A text argument: "null:" is a null pointer, "text:..." the literal after the prefix.
bool TextArgument(const std::string& arg, size_t index, const char* label, Prepared& out, const char*& text,
                  std::string& error)
{
    if (IsBareNull(arg))
    {
        error = ArgumentName(index, label) + " is a bare " + arg +
                ": write null: for the null pointer, or text:" + arg + " for the text \"" + arg + "\"";
        return false;
    }
    if (arg == "null:")
    {
        text = nullptr;
        return true;
    }
    std::string value = arg.compare(0, 5, "text:") == 0 ? arg.substr(5) : arg;
    out.texts.push_back(std::make_unique<std::string>(value));
    text = out.texts.back()->c_str();
    return true;
}

// buf:N or buf:N:TEXT; null: gives a null buffer of size 0.
bool BufferArgument(const std::string& arg, size_t index, const char* label, bool sized, Prepared& out,
                    std::string& error)
{
    if (arg == "null:")
    {
        out.stack.push_back(0);
        if (sized) out.stack.push_back(0);
        return true;
    }
    if (IsBareNull(arg))
    {
        error = ArgumentName(index, label) + " is a bare " + arg +
                ": write null: for the null pointer (a null buffer of size 0), or buf:N:" + arg +
                " for a buffer holding the text \"" + arg + "\"";
        return false;
    }
    if (arg.compare(0, 4, "buf:") != 0)
    {
        error = "argument " + std::to_string(index) +
                " is a writable buffer: write buf:N or buf:N:TEXT, not '" + arg + "'";
        return false;
    }
    std::string rest = arg.substr(4);
    size_t colon = rest.find(':');
    std::string count = rest.substr(0, colon);
    std::string initial = colon == std::string::npos ? "" : rest.substr(colon + 1);
    char* end = nullptr;
    long long n = count.empty() ? -1 : std::strtoll(count.c_str(), &end, 10);
    if (n < 0 || *end != '\0' || n > 1 << 20)
    {
        error = "argument " + std::to_string(index) + ": '" + count + "' is no buffer size (0 to 1048576)";
        return false;
    }
    if (!initial.empty() && initial.size() + 1 > static_cast<size_t>(n))
    {
        error = "argument " + std::to_string(index) + ": the text '" + initial +
                "' and its terminator do not fit in " + std::to_string(n) + " bytes";
        return false;
    }
    auto buf = std::make_unique<Prepared::Buf>();
    buf->argument = index;
    buf->size = static_cast<size_t>(n);
    buf->storage.assign(buf->size + kGuardBytes, static_cast<char>(kGuard));
    std::fill(buf->storage.begin(), buf->storage.begin() + buf->size, '\0');
    std::copy(initial.begin(), initial.end(), buf->storage.begin());
    out.stack.push_back(Pointer(buf->storage.data()));
    if (sized) out.stack.push_back(static_cast<DWORD>(n));
    out.buffers.push_back(std::move(buf));
    return true;
}

bool PrepareArguments(const Signature& sig, const std::vector<std::string>& args, Prepared& out,
                      std::string& error)
{
    size_t next = 0;
    for (const Argument& a : sig.args)
    {
        switch (a.kind)
        {
        case Param::Text:
        {
            const char* text = nullptr;
            if (!TextArgument(args[next], next + 1, a.label, out, text, error)) return false;
            ++next;
            out.stack.push_back(Pointer(text));
            break;
        }
        case Param::Integer:
        case Param::Window:
        {
            DWORD value = 0;
            if (!ParseInteger(args[next], value))
            {
                error = "argument " + std::to_string(next + 1) + " (" + a.label + ") is an integer, not '" +
                        args[next] + "'";
                return false;
            }
            ++next;
            out.stack.push_back(value);
            break;
        }
        case Param::SizedBuffer:
        case Param::Buffer:
            if (!BufferArgument(args[next], next + 1, a.label, a.kind == Param::SizedBuffer, out, error))
                return false;
            ++next;
            break;
        case Param::ConfigOut:
            out.config = std::make_unique<QVTServiceConfig>();
            std::memset(out.config.get(), kGuard, sizeof(QVTServiceConfig)); // the export must clear it
            out.stack.push_back(Pointer(out.config.get()));
            break;
        case Param::ConfigChange:
        {
            out.change = std::make_unique<QVTServiceConfigChange>();
            const std::pair<const char**, const char*> fields[] = {
                {&out.change->programPath, "PROGRAM"},
                {&out.change->accountName, "ACCOUNT"},
                {&out.change->password, "PASSWORD"},
                {&out.change->displayName, "DISPLAY-NAME"},
                {&out.change->dependencies, "DEPENDENCIES"}};
            for (const auto& [field, label] : fields)
            {
                if (!TextArgument(args[next], next + 1, label, out, *field, error)) return false;
                ++next;
            }
            out.stack.push_back(Pointer(out.change.get()));
            break;
        }
        }
    }
    return true;
}

// The step through void* keeps the compiler from comparing two unrelated function types. The
// caller has to name the right type.
template <class F> F As(FARPROC fn)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(fn));
}

// Calls the export with as many words as were prepared. That number must be the export's real
// parameter count, because under stdcall the callee takes its own fixed amount off the stack. More
// than six words reach the final return without a call, so a longer signature needs a new case
// here.
DWORD CallStdcall(FARPROC fn, const std::vector<DWORD>& a)
{
    // Every argument of every export is 32 bits wide; the callee removes them (stdcall).
    switch (a.size())
    {
    case 0:
        return As<DWORD(WINAPI*)()>(fn)();
    case 1:
        return As<DWORD(WINAPI*)(DWORD)>(fn)(a[0]);
    case 2:
        return As<DWORD(WINAPI*)(DWORD, DWORD)>(fn)(a[0], a[1]);
    case 3:
        return As<DWORD(WINAPI*)(DWORD, DWORD, DWORD)>(fn)(a[0], a[1], a[2]);
    case 4:
        return As<DWORD(WINAPI*)(DWORD, DWORD, DWORD, DWORD)>(fn)(a[0], a[1], a[2], a[3]);
    case 5:
        return As<DWORD(WINAPI*)(DWORD, DWORD, DWORD, DWORD, DWORD)>(fn)(a[0], a[1], a[2], a[3], a[4]);
    case 6:
        return As<DWORD(WINAPI*)(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD)>(fn)(a[0], a[1], a[2], a[3], a[4],
                                                                                a[5]);
    }
    return 0;
}

// The symbolic names, which FormatMessageA does not supply. Gives nullptr for a code not listed,
// and ErrorMeaning then does without the name.
const char* ErrorName(DWORD code)
{
    static const std::map<DWORD, const char*> names = {
        {0, "ERROR_SUCCESS"},
        {1, "ERROR_INVALID_FUNCTION"},
        {2, "ERROR_FILE_NOT_FOUND"},
        {3, "ERROR_PATH_NOT_FOUND"},
        {5, "ERROR_ACCESS_DENIED"},
        {6, "ERROR_INVALID_HANDLE"},
        {8, "ERROR_NOT_ENOUGH_MEMORY"},
        {82, "ERROR_CANNOT_MAKE"},
        {87, "ERROR_INVALID_PARAMETER"},
        {122, "ERROR_INSUFFICIENT_BUFFER"},
        {123, "ERROR_INVALID_NAME"},
        {234, "ERROR_MORE_DATA"},
        {1057, "ERROR_INVALID_SERVICE_ACCOUNT"},
        {1060, "ERROR_SERVICE_DOES_NOT_EXIST"},
        {1072, "ERROR_SERVICE_MARKED_FOR_DELETE"},
        {1073, "ERROR_SERVICE_EXISTS"},
        {1078, "ERROR_DUPLICATE_SERVICE_NAME"},
        {1603, "ERROR_INSTALL_FAILURE"},
        {1610, "ERROR_BAD_CONFIGURATION"},
    };
    auto it = names.find(code);
    return it == names.end() ? nullptr : it->second;
}

std::string SystemText(DWORD code)
{
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a new buffer's address in `text`, hence the cast and
    // the LocalFree below. IGNORE_INSERTS is needed because no values are passed for placeholders
    // such as %1.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string s = n && text ? std::string(text, n) : "";
    if (text) LocalFree(text);
    // System messages end in a full stop and a line break, which would break up the parentheses in
    // which the result is printed.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    return s;
}

// Joins name and system text as far as they exist: 5 gives "ERROR_ACCESS_DENIED: " and the
// system's text. A code with neither becomes "Windows error" and its number.
std::string ErrorMeaning(DWORD code)
{
    const char* name = ErrorName(code);
    // For 0 the system text would merely repeat that the operation succeeded.
    std::string text = code == 0 ? "" : SystemText(code);
    if (name && !text.empty()) return std::string(name) + ": " + text;
    if (name) return name;
    if (!text.empty()) return text;
    return "Windows error " + std::to_string(code);
}

// Gives nullptr when the signature lists no meaning for the code, which lets ResultMeaning choose
// its fallback.
const char* OwnMeaning(const Signature& sig, DWORD code)
{
    for (const CodeMeaning& m : sig.codes)
        if (m.code == code) return m.meaning;
    return nullptr;
}

// Explains a result by the export's result type, since the same number means different things: 1
// is TRUE for Bool but failure for Inverted. The signature's own meanings come first for the types
// that consult them.
std::string ResultMeaning(const Signature& sig, DWORD r)
{
    const char* own = OwnMeaning(sig, r);
    switch (sig.result)
    {
    case Result::None:
        return "";
    case Result::Bool:
        // A BOOL counts as true for each nonzero value, but one other than 1 is worth showing.
        return r == 0 ? "FALSE" : r == 1 ? "TRUE" : "nonzero: TRUE";
    case Result::Inverted:
        return r == 0 ? "success" : r == 1 ? "failure" : "unexpected value";
    case Result::ErrorCode:
        return r == 0 ? "success" : ErrorMeaning(r);
    case Result::LogonRight:
    case Result::InitInstallation:
        return own ? own : "unexpected value";
    case Result::RegSvr:
        return own ? own : "exit code of regsvr32: it failed";
    case Result::SessionCode:
    {
        // RegisterOfficeAddins returning 2 gives "an add-in file is missing; the installer takes
        // the action as failed".
        std::string meaning = own ? own : ErrorMeaning(r);
        return meaning + (r == 0 ? "; the installer goes on" : "; the installer takes the action as failed");
    }
    }
    return "";
}

// Reads a property of any length with two calls. An unset property and an empty one both give "".
// A failure comes back as a text in angle brackets, so one that occurs before and after the action
// alike does not count as a change.
std::string GetProperty(MSIHANDLE session, const std::string& name)
{
    DWORD size = 0;
    char empty[1] = "";
    // With a size of 0 this call asks for the length, which ERROR_MORE_DATA reports without the
    // terminator.
    UINT r = MsiGetPropertyA(session, name.c_str(), empty, &size);
    if (r == ERROR_SUCCESS) return "";
    if (r != ERROR_MORE_DATA) return "<MsiGetPropertyA failed with " + std::to_string(r) + ">";
    std::vector<char> value(size + 1);
    // The second call wants room for the terminator and then sets the length again: for "abc" the
    // size goes 3, 4, 3.
    size += 1;
    r = MsiGetPropertyA(session, name.c_str(), value.data(), &size);
    if (r != ERROR_SUCCESS) return "<MsiGetPropertyA failed with " + std::to_string(r) + ">";
    return std::string(value.data(), size);
}

// The names in the package's Property table.
void AddPropertyTableNames(MSIHANDLE session, std::map<std::string, std::string>& watched)
{
    // This returns a new handle, which is closed at the end like the view and the records.
    MSIHANDLE db = MsiGetActiveDatabase(session);
    if (!db) return;
    MSIHANDLE view = 0;
    if (MsiDatabaseOpenViewA(db, "SELECT `Property` FROM `Property`", &view) == ERROR_SUCCESS &&
        MsiViewExecute(view, 0) == ERROR_SUCCESS)
    {
        MSIHANDLE record = 0;
        while (MsiViewFetch(view, &record) == ERROR_SUCCESS)
        {
            char name[128];
            DWORD size = sizeof name;
            // Indexing the map adds the name with an empty value, or leaves an existing entry as
            // it is. A name that does not fit the buffer makes the read fail and is skipped.
            if (MsiRecordGetStringA(record, 1, name, &size) == ERROR_SUCCESS) watched[name];
            MsiCloseHandle(record);
        }
        MsiViewClose(view);
    }
    // The view can be open although its execution failed, so it is closed outside the branch
    // above.
    if (view) MsiCloseHandle(view);
    MsiCloseHandle(db);
}

// The lines the action writes into the installer's log, printed as the installer receives them.
int WINAPI PrintLogLine(void*, UINT messageType, const char* message)
{
    if ((messageType & 0xFF000000u) == INSTALLMESSAGE_INFO && message)
    {
        std::printf("%s\n", message);
        std::fflush(stdout);
    }
    return 0; // the installer goes on with its own handling
}

int RunSessionAction(const Signature& sig, FARPROC fn, const Options& options)
{
    char temp[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, temp);
    if (n == 0 || n >= MAX_PATH) std::strcpy(temp, ".\\");
    std::string dir = std::string(temp) + "velcall-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    std::string package = dir + "\\session.msi";
    std::string error;
    MSIHANDLE session = velmora_tools::OpenMinimalSession(package, error);
    if (!session)
    {
        DeleteFileA(package.c_str());
        RemoveDirectoryA(dir.c_str());
        std::fprintf(stderr, "velcall: no installer session: %s\n", error.c_str());
        return 3;
    }
    std::map<std::string, std::string> watched;
    for (const auto& [name, value] : options.properties)
    {
        UINT r = MsiSetPropertyA(session, name.c_str(), value.c_str());
        if (r != ERROR_SUCCESS) std::fprintf(stderr, "velcall: setting %s failed with %u\n", name.c_str(), r);
        watched[name];
    }
    for (const char* p : sig.reads)
        watched[p];
    for (const char* p : sig.writes)
        watched[p];
    std::string data = GetProperty(session, "CustomActionData");
    if (sig.target == NamedTarget::WholeValue && !data.empty()) watched[data];
    size_t semicolon = data.find(';');
    if (sig.target == NamedTarget::AfterSemicolon && semicolon != std::string::npos &&
        semicolon + 1 < data.size())
        watched[data.substr(semicolon + 1)];
    AddPropertyTableNames(session, watched);
    for (auto& [name, value] : watched)
        value = GetProperty(session, name);

    std::printf("%s: session action\n", sig.name);
    std::fflush(stdout);
    MsiSetExternalUIA(PrintLogLine, INSTALLLOGMODE_INFO, nullptr);
    DWORD result = CallStdcall(fn, {static_cast<DWORD>(session)});
    MsiSetExternalUIA(nullptr, 0, nullptr);

    std::printf("result: %lu (%s)\n", static_cast<unsigned long>(result), ResultMeaning(sig, result).c_str());
    int changed = 0;
    for (const auto& [name, before] : watched)
    {
        std::string after = GetProperty(session, name);
        if (after == before) continue;
        ++changed;
        std::printf("property %s: %s -> %s\n", name.c_str(),
                    Quoted(before.c_str(), before.size() + 1).c_str(),
                    Quoted(after.c_str(), after.size() + 1).c_str());
    }
    if (!changed) std::printf("changed properties: none\n");
    MsiCloseHandle(session);
    DeleteFileA(package.c_str());
    RemoveDirectoryA(dir.c_str());
    return 0;
}

// Calls the export, then prints the result and whatever it wrote to memory owned by `prepared`,
// which must still be alive here. Returns 1 if a guard byte was changed, otherwise 0.
int RunDirectCall(const Signature& sig, FARPROC fn, Prepared& prepared)
{
    DWORD result = CallStdcall(fn, prepared.stack);
    std::printf("%s: direct call\n", sig.name);
    // A void export leaves an arbitrary value in the result register, so it is not printed.
    if (sig.result == Result::None)
        std::printf("result: none\n");
    else
        std::printf("result: %ld (%s)\n", static_cast<long>(result), ResultMeaning(sig, result).c_str());
    int status = 0;
    for (const auto& buf : prepared.buffers)
    {
        // Limited to the usable size, so guard bytes do not appear as part of the text.
        std::printf("buf (argument %zu): %s\n", buf->argument,
                    Quoted(buf->storage.data(), buf->size).c_str());
        // With buf:4 the guard starts at index 4, so a fifth byte written by the export is noticed
        // there. One message per buffer is enough, and the remaining buffers are still checked.
        for (size_t i = buf->size; i < buf->storage.size(); ++i)
        {
            if (static_cast<unsigned char>(buf->storage[i]) != kGuard)
            {
                std::printf("velcall: the export wrote past the end of buffer %zu (%zu bytes)\n",
                            buf->argument, buf->size);
                status = 1;
                break;
            }
        }
    }
    if (prepared.config)
    {
        // Printed whatever the result was, so that a failed query also shows what it left in the
        // record.
        const QVTServiceConfig& c = *prepared.config;
        std::printf("QVTServiceConfig.programPath: %s\n",
                    Quoted(c.programPath, sizeof c.programPath).c_str());
        std::printf("QVTServiceConfig.accountName: %s\n",
                    Quoted(c.accountName, sizeof c.accountName).c_str());
        std::printf("QVTServiceConfig.isActive: %lu\n", static_cast<unsigned long>(c.isActive));
    }
    return status;
}

// Names the DLL in velcall's own directory: C:\tools\velcall.exe gives C:\tools\Velmora.dll.
std::string DefaultDll()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A return value of MAX_PATH means that the path was cut off. The path is then dropped and the
    // bare file name is left to the system's DLL search.
    std::string s(path, n < MAX_PATH ? n : 0);
    size_t slash = s.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : s.substr(0, slash + 1)) + "Velmora.dll";
}

int ListExports()
{
    for (const Signature& s : Signatures())
        std::printf("%s\n", Usage(s).c_str());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    int i = 1;
    for (; i < argc; ++i)
    {
        std::string a = argv[i];
        if (a == "--list") return ListExports();
        if (a == "--help" || a == "-h")
        {
            PrintUsage(stdout);
            return 0;
        }
        if (a == "--dll" || a == "--prop")
        {
            if (i + 1 >= argc) return UsageError(a + " needs a value");
            std::string v = argv[++i];
            if (a == "--dll")
            {
                options.dll = v;
                continue;
            }
            size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0)
                return UsageError("--prop wants NAME=VALUE, not '" + v + "'");
            options.properties.emplace_back(v.substr(0, eq), v.substr(eq + 1));
            continue;
        }
        if (a.compare(0, 2, "--") == 0) return UsageError("unknown option " + a);
        break;
    }
    if (i >= argc)
    {
        PrintUsage(stderr);
        return 2;
    }
    options.exportName = argv[i++];
    for (; i < argc; ++i)
        options.args.push_back(argv[i]);

    const Signature* sig = FindSignature(options.exportName);
    if (!sig)
        return UsageError("unknown export '" + options.exportName + "' (velcall --list shows all " +
                          std::to_string(Signatures().size()) + ")");
    size_t arity = CommandLineArity(*sig);
    if (sig->session && !options.args.empty())
        return UsageError(options.exportName +
                          " is a session action and takes no arguments: give its input with "
                          "--prop NAME=VALUE (CustomActionData among them)");
    if (!sig->session && !options.properties.empty())
        return UsageError(options.exportName + " is a direct call: --prop applies only to session actions");
    if (options.args.size() != arity)
        return UsageError(options.exportName + " takes " + std::to_string(arity) + " argument(s), " +
                          std::to_string(options.args.size()) + " given\nusage: velcall " + Usage(*sig));
    Prepared prepared;
    std::string error;
    if (!sig->session && !PrepareArguments(*sig, options.args, prepared, error))
        return UsageError(options.exportName + ": " + error + "\nusage: velcall " + Usage(*sig));

    std::string dll = options.dll.empty() ? DefaultDll() : options.dll;
    HMODULE library = LoadLibraryA(dll.c_str());
    if (!library) return UsageError("cannot load " + dll + " (error " + std::to_string(GetLastError()) + ")");
    FARPROC fn = GetProcAddress(library, sig->name);
    if (!fn)
    {
        FreeLibrary(library);
        return UsageError(dll + " does not export " + sig->name + " (not built into this DLL yet)");
    }
    int status = sig->session ? RunSessionAction(*sig, fn, options) : RunDirectCall(*sig, fn, prepared);
    std::fflush(stdout);
    FreeLibrary(library);
    return status;
}
