// The argument and result types of every export of Velmora.dll, as velcall types its command line.
#pragma once

#include <string>
#include <vector>

namespace velcall
{
enum class Param
{
    Text,         // const char*; "null:" gives a null pointer, a bare "null" is refused
    Integer,      // 32-bit integer, decimal or 0x hexadecimal
    Window,       // HWND given as an integer (0: none)
    SizedBuffer,  // writable char buffer followed by its size: one argument buf:N[:TEXT]
    Buffer,       // writable char buffer without a size argument: buf:N[:TEXT]
    ConfigOut,    // QVTServiceConfig record that the export fills: no command-line argument
    ConfigChange, // QVTServiceConfigChange record: five text arguments
};

enum class Result
{
    None,             // void
    Bool,             // TRUE/FALSE
    Inverted,         // 0 success, 1 failure
    ErrorCode,        // 0 or a Windows error code
    LogonRight,       // 0 failure, 1 granted now, 2 already held
    InitInstallation, // 0 to 3
    RegSvr,           // exit code of regsvr32, or 10
    SessionCode,      // session action: Windows error code for the installer
};

struct Argument
{
    Param kind;
    const char* label;
};

struct CodeMeaning
{
    unsigned code;
    const char* meaning;
};

// Which property a session action writes whose name it takes from CustomActionData.
enum class NamedTarget
{
    None,
    WholeValue,     // CustomActionData is the property name
    AfterSemicolon, // CustomActionData is SERVICE;PROPERTY
};

struct Signature
{
    const char* name;
    bool session;
    std::vector<Argument> args; // direct calls only
    Result result;
    std::vector<const char*> reads;  // session actions: properties read
    std::vector<const char*> writes; // session actions: properties written
    NamedTarget target;
    std::vector<CodeMeaning> codes; // meanings of the export's own result values
};

const std::vector<Signature>& Signatures();
const Signature* FindSignature(const std::string& name);
// The command-line form of an export, e.g. "GetWindowsSystemDirectory buf:N".
std::string Usage(const Signature& signature);
// Number of command-line arguments an export takes.
size_t CommandLineArity(const Signature& signature);
} // namespace velcall
