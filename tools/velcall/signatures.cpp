/*
 * Holds the table that describes each export to velcall, and the lookups on it. Direct and Action
 * build the two kinds of entry: calls with typed arguments, and installer actions that work
 * through session properties. FindSignature picks an entry by name, CommandLineArity counts the
 * words it wants and Usage prints its form. Both walk the same argument list that velcall uses to
 * build the call, so a change to a parameter kind has to be made in all three places.
 */
#include "signatures.h"

namespace velcall
{
namespace
{
// Short forms that keep the table rows readable; the rarer kinds are spelled out there.
constexpr Param T = Param::Text;
constexpr Param I = Param::Integer;
// The property through which the installer hands data to a deferred action.
constexpr const char* kData = "CustomActionData";

// Builds the entry of an export called with ordinary arguments. The values are positional and must
// follow the field order of Signature; the property lists stay empty and the target stays None.
Signature Direct(const char* name, std::vector<Argument> args, Result result,
                 std::vector<CodeMeaning> codes = {})
{
    return {name, false, std::move(args), result, {}, {}, NamedTarget::None, std::move(codes)};
}

// Builds the entry of an export whose one parameter is the session handle. The argument list stays
// empty, so CommandLineArity gives 0 and input has to come as properties. The result is fixed to
// SessionCode, which makes velcall explain it as an installer error code.
Signature Action(const char* name, std::vector<const char*> reads, std::vector<const char*> writes,
                 std::vector<CodeMeaning> codes = {}, NamedTarget target = NamedTarget::None)
{
    return {
        name, true, {}, Result::SessionCode, std::move(reads), std::move(writes), target, std::move(codes)};
}

// Codes other than these two get velcall's general text for a regsvr32 failure.
const std::vector<CodeMeaning> kRegSvrCodes = {
    {0, "regsvr32 succeeded"}, {10, "regsvr32 could not be started or its exit code not read"}};
// A meaning listed here wins over the general Windows text: 2 reads "an add-in file is missing"
// instead of ERROR_FILE_NOT_FOUND.
const std::vector<CodeMeaning> kAddinCodes = {
    {2, "an add-in file is missing"}, {10, "regsvr32 could not be started or its exit code not read"}};
const std::vector<CodeMeaning> kRetryCodes = {{1, "CustomActionData holds none of the keywords"}};
} // namespace

// The table is built on the first call and lives until the program ends, so references to it and
// the pointers from FindSignature stay valid.
const std::vector<Signature>& Signatures()
{
    // The order of the arguments in a row is the order in which they are passed to the export, and
    // the name is what GetProcAddress looks up, so both must match the DLL exactly. A row may need
    // at most six 32-bit words, since velcall has no call form for more; a SizedBuffer takes two
    // of them, pointer and size. CreateServiceExt, with six texts, is at that limit.
    static const std::vector<Signature> table = {
        Action("AbortInstallation", {}, {}, {{1, "the step fails, as intended"}}),
        Direct("AppendTrailingSlash", {{Param::SizedBuffer, "PATH-BUFFER"}}, Result::None),
        Action("CheckIfOfficeAddinsAreInstalled", {"INSTALL_DIR"}, {"TAVIK_OFFICE_ADDINS_INSTALLED"}),
        Action("CheckIfTavikDirExists", {"INSTALL_DIR"}, {"TAVIK_DIR_EXISTS"}),
        Action("CheckIfTavikIsInstalled", {kData}, {"TAVIK_INSTALLED_PRODUCT_NAME"}),
        Direct("ControlTavikService", {{T, "SERVICE"}, {I, "START-FLAG"}}, Result::Bool),
        Direct("CreateServiceExt",
               {{T, "SERVICE"},
                {T, "PROGRAM"},
                {T, "DISPLAY-NAME"},
                {T, "DEPENDENCIES"},
                {T, "ACCOUNT"},
                {T, "PASSWORD"}},
               Result::ErrorCode),
        Action("CreateWebupdateCfg", {"TAVIK_VERSION", "INSTALL_FILENAME", "TAVIK_NETUPDATE_DIR"}, {},
               {{82, "the directory is missing and cannot be created"}}),
        Action("DeleteServiceExt", {kData}, {}),
        Direct("DirectoryExists", {{T, "PATH"}}, Result::Bool),
        Direct("FileExists", {{T, "PATH"}}, Result::Bool),
        Action("GenerateTavikInstallationId", {}, {"TAVIK_INSTALL_ID"}),
        Direct("GetFileVersionProductName", {{T, "FILE"}, {Param::SizedBuffer, "BUFFER"}}, Result::Bool),
        Action("GetInstallIdFromVersionsIni", {"INSTALL_DIR"}, {"TAVIK_INSTALL_ID"}),
        Direct("GetTavikDefaultProfileDataDir", {{T, "INSTALL-DIR"}, {Param::SizedBuffer, "BUFFER"}},
               Result::Bool),
        Direct("GetTavikDefaultProfileDataDirExt", {{T, "INSTALL-DIR"}, {Param::SizedBuffer, "BUFFER"}},
               Result::Inverted),
        Direct("GetWindowsSystemDirectory", {{Param::SizedBuffer, "BUFFER"}}, Result::Bool),
        Direct("InitTavikInstallation", {{T, "INSTALL-DIR"}, {I, "ENABLE-FLAG"}}, Result::InitInstallation,
               {{0, "the versions file holds an id"},
                {1, "directory null or flag 0: nothing done"},
                {2, "the directory does not exist"},
                {3, "writing the versions file failed"}}),
        Direct("IsPreDueDate", {{T, "YYYYMMDD"}}, Result::Bool),
        Action("IsPreDueDateExt", {kData}, {"TAVIK_SHOW_DUEDATE_DLG"}),
        Direct("KillProcessesByPath", {{T, "PROGRAM"}, {I, "CLEANUP-FLAG"}}, Result::None),
        Action("KillProcessesByPathExt", {kData}, {}),
        Action("PrepareNetupdate", {"INSTALL_DIR", "AI_SETUPEXEPATH", "TAVIK_VERSION", "INSTALL_FILENAME"},
               {"NETUPDEBUG"},
               {{2, "the versions file or a profile configuration file is missing"},
                {3, "INSTALL_DIR or a profile's data directory does not exist"},
                {82, "a webupdate folder cannot be created"},
                {1610, "the versions file has no InstallId"}}),
        Direct("ProcessDirectoryCreateList", {{T, "DIRECTORY-LIST"}}, Result::Bool),
        Direct("ProcessDirectoryCreateListExt", {{T, "DIRECTORY-LIST"}}, Result::Inverted),
        Direct("ProcessFileCopyList", {{T, "COPY-LIST"}, {T, "DEFAULT-TARGET-DIR"}}, Result::Bool),
        Direct("ProcessFileCopyListExt", {{T, "COPY-LIST"}, {T, "DEFAULT-TARGET-DIR"}}, Result::Inverted),
        Action("QueryServiceConfigExt", {kData}, {}, {}, NamedTarget::AfterSemicolon),
        Direct("QVTChangeServiceConfig", {{T, "SERVICE"}, {Param::ConfigChange, "QVTServiceConfigChange"}},
               Result::Bool),
        Direct("QVTChangeServiceConfigExt",
               {{T, "SERVICE"},
                {T, "PROGRAM"},
                {T, "ACCOUNT"},
                {T, "PASSWORD"},
                {T, "DISPLAY-NAME"},
                {T, "DEPENDENCIES"}},
               Result::Inverted),
        Direct("QVTChangeServiceDescription", {{T, "SERVICE"}, {T, "DESCRIPTION"}}, Result::Bool),
        Direct("QVTChangeServiceDescriptionExt", {{T, "SERVICE"}, {T, "DESCRIPTION"}}, Result::Inverted),
        Direct("QVTDeleteService", {{T, "SERVICE"}}, Result::Bool),
        Direct("QVTQueryServiceConfig", {{T, "SERVICE"}, {Param::ConfigOut, "QVTServiceConfig"}},
               Result::Bool),
        Direct("QVTSelectUserAccount", {{Param::Window, "OWNER-WINDOW"}, {Param::SizedBuffer, "BUFFER"}},
               Result::Bool),
        Direct("QVTSetServiceDelayedAutoStart", {{T, "SERVICE"}}, Result::Bool),
        Direct("QVTSetUserServiceLogonRight", {{T, "ACCOUNT"}}, Result::LogonRight,
               {{0, "failure"}, {1, "the right was granted now"}, {2, "the account already held the right"}}),
        Direct("QVTSetUserServiceLogonRightExt", {{T, "ACCOUNT"}}, Result::Inverted),
        Direct("QVTStartService", {{T, "SERVICE"}}, Result::Bool),
        Direct("QVTStopService", {{T, "SERVICE"}}, Result::Bool),
        Action("RegisterOfficeAddins", {kData}, {}, kAddinCodes),
        Direct("RegSvrDll", {{T, "DLL"}, {I, "SYSTEM-FOLDER-FLAG"}, {I, "UNREGISTER-FLAG"}}, Result::RegSvr,
               kRegSvrCodes),
        Direct("RemoveTrailingSlash", {{Param::Buffer, "PATH-BUFFER"}}, Result::None),
        Action("RepeatCustomActionKVConnectService", {kData, "KVCONNECT_SERVICE_UNIQUENAME"}, {},
               kRetryCodes),
        Action("RepeatCustomActionTavikService",
               {kData, "DIRS_TO_CREATE", "FILES_TO_COPY", "INSTALL_DIR", "TAVIKSVC_SERVICE_UNIQUENAME"}, {},
               kRetryCodes),
        Action("SelectUserAccountExt", {kData}, {}, {}, NamedTarget::WholeValue),
        Direct("ShellExecNonElevated", {{T, "PROGRAM"}, {T, "PARAMETERS"}}, Result::Bool),
        Action("UnregisterOfficeAddins", {kData}, {}, kAddinCodes),
        Direct("WindowsFirewallAddApp", {{T, "PROGRAM"}, {T, "DISPLAY-NAME"}}, Result::Bool),
        Direct("WindowsFirewallAddRule",
               {{T, "RULE"}, {T, "APPLICATION"}, {T, "DESCRIPTION"}, {T, "LOCAL-PORTS"}}, Result::Bool),
        Direct("WindowsFirewallRemoveApp", {{T, "PROGRAM"}}, Result::Bool),
        Direct("WindowsFirewallRemoveRule", {{T, "RULE"}}, Result::Bool),
        Action("WindowsFirewallRemoveRuleExt", {kData}, {}),
    };
    return table;
}

// Compares the text exactly, including case: "fileexists" does not find FileExists. Gives nullptr
// for an unknown name; the result points into the static table and must not be freed.
const Signature* FindSignature(const std::string& name)
{
    for (const Signature& s : Signatures())
        if (name == s.name) return &s;
    return nullptr;
}

// Counts words on the command line, not words passed to the export. QVTChangeServiceConfig gives 1
// + 5 = 6 although the export gets two pointers; GetFileVersionProductName gives 2 although it
// gets three values.
size_t CommandLineArity(const Signature& signature)
{
    size_t n = 0;
    for (const Argument& a : signature.args)
    {
        // The record is typed as five separate texts. This number must agree with the words that
        // Usage prints and the fields that velcall fills; a larger number there would read past
        // the arguments.
        if (a.kind == Param::ConfigChange)
            n += 5;
        else if (a.kind != Param::ConfigOut)
            ++n;
    }
    return n;
}

// Gives the export name followed by its words, or for a session action a remark in parentheses.
// QVTQueryServiceConfig gives "QVTQueryServiceConfig SERVICE", while DeleteServiceExt gives its
// name and "(session action; reads CustomActionData)".
std::string Usage(const Signature& signature)
{
    std::string text = signature.name;
    if (signature.session)
    {
        text += "   (session action";
        if (!signature.reads.empty())
        {
            text += "; reads";
            for (const char* p : signature.reads)
                text += std::string(" ") + p;
        }
        // The target is tested as well, because SelectUserAccountExt and QueryServiceConfigExt
        // have no fixed output property and would otherwise seem to write nothing.
        if (!signature.writes.empty() || signature.target != NamedTarget::None)
        {
            text += "; writes";
            for (const char* p : signature.writes)
                text += std::string(" ") + p;
            if (signature.target == NamedTarget::WholeValue)
                text += " <the property named by CustomActionData>";
            if (signature.target == NamedTarget::AfterSemicolon) text += " <the property after the ';'>";
        }
        return text + ")";
    }
    for (const Argument& a : signature.args)
    {
        switch (a.kind)
        {
        // Both kinds look alike to the user: the size after buf: is needed to allocate the buffer
        // even when the export is not told it.
        case Param::SizedBuffer:
        case Param::Buffer:
            text += std::string(" buf:N[:TEXT]");
            break;
        // velcall supplies this record itself, so there is nothing to type, in step with
        // CommandLineArity.
        case Param::ConfigOut:
            break;
        case Param::ConfigChange:
            // This is the order in which velcall assigns the words to the record's fields.
            text += " PROGRAM ACCOUNT PASSWORD DISPLAY-NAME DEPENDENCIES";
            break;
        // Texts, integers and windows are shown by the label from the table.
        default:
            text += std::string(" ") + a.label;
        }
    }
    return text;
}
} // namespace velcall
