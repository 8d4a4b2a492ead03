/*
 * A C client of Velmora.dll as a setup author writes one: include/velmora.h and an import library,
 * no GetProcAddress. Each check prints one line; the exit code is the number of failed checks.
 * usage: kit_client.exe   (Velmora.dll lies beside it)
 */
#include <velmora.h>

#include <stdio.h>
#include <string.h>

/* Exercises the library's exported functions in-process and compares their return codes, output
   buffers and effects on disk with fixed expectations. main builds a work directory named after
   the process, hands it to the list and installation checks, then runs the service and result-code
   checks, which need no files. The groups share the failure counter and that directory: the
   installation checks write into what the list checks left, and the cleanup removes what both
   created. A failed check is counted and the run goes on, so later groups still report. */
static int failures;

static void check(int ok, const char* what)
{
    printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++failures;
}

/* Compares byte for byte, case included, so both strings must be terminated. The expected text is
   printed only on failure, and the counter is raised here directly rather than through check. */
static void checkText(const char* actual, const char* expected, const char* what)
{
    int ok = strcmp(actual, expected) == 0;
    printf("%s: %s: \"%s\"", ok ? "ok" : "FAILED", what, actual);
    if (!ok) printf(" (expected \"%s\")", expected);
    printf("\n");
    if (!ok) ++failures;
}

static void checkPathHelpers(void)
{
    char fits[16] = "C:\\dir";
    /* Six characters and the terminator fill all 7 bytes; a separator would need an eighth. */
    char full[7] = "C:\\dir"; /* no room for the separator */
    /* The path ends in two separators, which shows that one call takes off one and not the whole
       run. */
    char twice[16] = "C:\\dir\\\\";
    char windows[MAX_PATH];
    char expected[MAX_PATH];
    char tiny[4];

    AppendTrailingSlash(fits, sizeof fits);
    checkText(fits, "C:\\dir\\", "AppendTrailingSlash adds one separator");
    AppendTrailingSlash(full, sizeof full);
    checkText(full, "C:\\dir", "AppendTrailingSlash without room leaves the path");
    RemoveTrailingSlash(twice);
    checkText(twice, "C:\\dir\\", "RemoveTrailingSlash removes one separator");

    /* Comparing with TRUE demands exactly 1, not just any nonzero value. The expected text then
       comes from the system's own call, so no Windows path is hard-coded. */
    check(GetWindowsSystemDirectory(windows, sizeof windows) == TRUE, "GetWindowsSystemDirectory");
    GetSystemWindowsDirectoryA(expected, sizeof expected);
    checkText(windows, expected, "GetWindowsSystemDirectory gives the system's Windows directory");
    check(GetWindowsSystemDirectory(tiny, sizeof tiny) == FALSE,
          "GetWindowsSystemDirectory into 4 characters");
    check(FileExists(NULL) == FALSE && DirectoryExists(NULL) == FALSE,
          "FileExists and DirectoryExists of NULL");
}

/* Directory and copy lists in a fresh directory below `work`; the DLL itself is the file copied. */
static void checkLists(const char* work, const char* dllPath)
{
    /* Room for three full paths, since the copy list below names the DLL twice and a target once. */
    char list[3 * MAX_PATH];
    char path[MAX_PATH];
    char product[64] = "";

    /* Covers three rules at once: blanks around the bar are ignored, missing parents are created
       (a before a\b), and a bar at the very end adds no failing entry. */
    snprintf(list, sizeof list, "%s\\a\\b | %s\\c|", work, work);
    check(ProcessDirectoryCreateList(list) == TRUE, "ProcessDirectoryCreateList of two entries");
    snprintf(path, sizeof path, "%s\\a\\b", work);
    check(DirectoryExists(path) == TRUE && FileExists(path) == FALSE, "the nested directory exists");
    snprintf(path, sizeof path, "%s\\c\\", work);
    check(DirectoryExists(path) == TRUE, "DirectoryExists with a trailing separator");
    /* Here the empty entry stands between two others. It makes the result a failure, yet d after
       it must still be created. */
    snprintf(list, sizeof list, "%s\\a||%s\\d", work, work);
    check(ProcessDirectoryCreateListExt(list) == VELMORA_EXT_FAILURE,
          "ProcessDirectoryCreateListExt: an empty entry inside fails");
    snprintf(path, sizeof path, "%s\\d", work);
    check(DirectoryExists(path) == TRUE, "the entry after the failed one is created all the same");

    /* The first entry has no '>' and goes to the default directory passed as the second argument;
       the second names its own target file. Both rely on a and c from the directory list above. */
    snprintf(list, sizeof list, "%s|%s>%s\\a\\copy.dll", dllPath, dllPath, work);
    snprintf(path, sizeof path, "%s\\c", work);
    check(ProcessFileCopyList(list, path) == TRUE, "ProcessFileCopyList of two entries");
    snprintf(path, sizeof path, "%s\\c\\Velmora.dll", work);
    check(FileExists(path) == TRUE, "the default target received the file under its own name");
    snprintf(path, sizeof path, "%s\\a\\copy.dll", work);
    check(FileExists(path) == TRUE, "the named target received the file");
    check(GetFileVersionProductName(path, product, sizeof product) == TRUE, "GetFileVersionProductName");
    checkText(product, "TaVik", "the copied DLL's product name");
    snprintf(list, sizeof list, "%s\\no-such-file.dll", work);
    check(ProcessFileCopyListExt(list, work) == VELMORA_EXT_FAILURE,
          "ProcessFileCopyListExt of a missing file");
}

/* Refused calls come first, so the versions file is written by the first accepted call and the
   repeated call finds it already there. */
static void checkInstallation(const char* work)
{
    char path[MAX_PATH];

    check(InitTavikInstallation(NULL, 1) == VELMORA_INIT_NOT_REQUESTED, "InitTavikInstallation(NULL)");
    check(InitTavikInstallation(work, 0) == VELMORA_INIT_NOT_REQUESTED, "InitTavikInstallation with flag 0");
    snprintf(path, sizeof path, "%s\\missing", work);
    check(InitTavikInstallation(path, 1) == VELMORA_INIT_NO_DIRECTORY,
          "InitTavikInstallation of a missing directory");
    check(InitTavikInstallation(work, 1) == VELMORA_INIT_ID_PRESENT, "InitTavikInstallation writes an id");
    snprintf(path, sizeof path, "%s\\tavik_versions.ini", work);
    check(FileExists(path) == TRUE, "the versions file exists");
    check(InitTavikInstallation(work, 1) == VELMORA_INIT_ID_PRESENT, "InitTavikInstallation keeps the id");

    check(IsPreDueDate("29991231") == TRUE, "IsPreDueDate of a far due date");
    check(IsPreDueDate("20000101") == FALSE, "IsPreDueDate of a past due date");
    check(IsPreDueDate("2000") == FALSE, "IsPreDueDate of a malformed date");
}

static void checkServices(void)
{
    QVTServiceConfig config;
    /* Only the fourth member is set. The Ext variant below gets the same five values as separate
       arguments. */
    QVTServiceConfigChange change = {NULL, NULL, NULL, "Never shown", NULL};

    /* The fill makes stale bytes visible: the fields can read as empty and zero afterwards only if
       the call wrote them, even though it fails. */
    memset(&config, 0xCD, sizeof config);
    check(QVTQueryServiceConfig("VelmoraKitNoSuchService", &config) == FALSE,
          "QVTQueryServiceConfig of a missing service");
    check(config.programPath[0] == '\0' && config.accountName[0] == '\0' && config.isActive == 0,
          "the record is cleared");
    check(QVTQueryServiceConfig("VelmoraKitNoSuchService", NULL) == FALSE, "QVTQueryServiceConfig(NULL)");
    check(QVTStartService("VelmoraKitNoSuchService") == FALSE, "QVTStartService of a missing service");
    check(QVTChangeServiceConfig("VelmoraKitNoSuchService", &change) == FALSE,
          "QVTChangeServiceConfig of a missing service");
    check(QVTChangeServiceConfigExt("VelmoraKitNoSuchService", NULL, NULL, NULL, "Never shown", NULL) ==
              VELMORA_EXT_FAILURE,
          "QVTChangeServiceConfigExt of a missing service");
    check(QVTDeleteService("VelmoraKitNoSuchService") == FALSE, "QVTDeleteService of a missing service");

    /* A service that every Wine prefix has: the fields arrive at their offsets. */
    memset(&config, 0xCD, sizeof config);
    check(QVTQueryServiceConfig("RpcSs", &config) == TRUE, "QVTQueryServiceConfig of RpcSs");
    /* Only the end of the path is compared, without regard to case, because the directory before
       it may vary. With C:\windows\system32\rpcss.exe, 29 characters less 9 starts the comparison
       at offset 20. */
    check(config.programPath[0] != '\0' && strlen(config.programPath) < sizeof config.programPath &&
              _stricmp(config.programPath + strlen(config.programPath) - strlen("rpcss.exe"), "rpcss.exe") ==
                  0,
          "RpcSs: programPath ends with rpcss.exe");
    checkText(config.accountName, "LocalSystem", "RpcSs: accountName");
    /* Left unwritten, this field would still hold the 0xCD fill and be neither 0 nor 1. */
    check(config.isActive == 0 || config.isActive == 1, "RpcSs: isActive is 0 or 1");
}

/* Session functions get handle 0, so each must return its no-session or aborted code without an
   installer running. */
static void checkResults(void)
{
    check(AbortInstallation(0) == VELMORA_ABORTED, "AbortInstallation");
    check(GenerateTavikInstallationId(0) == VELMORA_NO_SESSION,
          "GenerateTavikInstallationId without a session");
    check(QueryServiceConfigExt(0) == VELMORA_NO_SESSION, "QueryServiceConfigExt without a session");
    check(RegSvrDll(NULL, 0, 0) == VELMORA_REGSVR_NOT_RUN, "RegSvrDll(NULL)");
    check(RegSvrDll("C:\\a\"b.dll", 0, 0) == VELMORA_REGSVR_NOT_RUN, "RegSvrDll of a path with a quote");
    check(QVTSetUserServiceLogonRight("VelmoraKitNoSuchAccount") == VELMORA_LOGON_RIGHT_FAILED,
          "QVTSetUserServiceLogonRight of a missing account");
    check(QVTSetUserServiceLogonRightExt("VelmoraKitNoSuchAccount") == VELMORA_EXT_FAILURE,
          "QVTSetUserServiceLogonRightExt of a missing account");
}

/* Results of the deletions are ignored, as an earlier failed check may have left some entries
   uncreated. Anything unexpected left behind keeps the work directory alive, which main then
   reports. */
static void removeWork(const char* work)
{
    static const char* const files[] = {"c\\Velmora.dll", "a\\copy.dll", "tavik_versions.ini"};
    /* Children stand before parents: RemoveDirectoryA removes only empty directories, so a\b must
       go before a, and the files before either. */
    static const char* const dirs[] = {"a\\b", "a", "c", "d"};
    char path[MAX_PATH];
    size_t i;

    for (i = 0; i < sizeof files / sizeof files[0]; ++i)
    {
        snprintf(path, sizeof path, "%s\\%s", work, files[i]);
        DeleteFileA(path);
    }
    for (i = 0; i < sizeof dirs / sizeof dirs[0]; ++i)
    {
        snprintf(path, sizeof path, "%s\\%s", work, dirs[i]);
        RemoveDirectoryA(path);
    }
    RemoveDirectoryA(work);
}

int main(void)
{
    char temp[MAX_PATH];
    char work[MAX_PATH];
    char dllPath[MAX_PATH];
    /* GetModuleHandleA loads nothing; it finds the DLL only if the import table already brought it
       in. */
    HMODULE dll = GetModuleHandleA("Velmora.dll");

    /* Also fills dllPath, the source file for the copy lists. */
    check(dll != NULL && GetModuleFileNameA(dll, dllPath, sizeof dllPath) > 0,
          "Velmora.dll was loaded with the program");
    GetTempPathA(sizeof temp, temp);
    /* GetTempPathA ends its result with a backslash; without this step the format below would
       double it. */
    RemoveTrailingSlash(temp);
    /* The process id keeps runs at the same time out of each other's directory. */
    snprintf(work, sizeof work, "%s\\velmora-kit-%lu", temp, (unsigned long)GetCurrentProcessId());
    check(ProcessDirectoryCreateList(work) == TRUE, "the work directory");

    checkPathHelpers();
    checkLists(work, dllPath);
    checkInstallation(work);
    checkServices();
    checkResults();

    /* Must follow every check that uses the directory. The check after it is counted before the
       total is printed and returned. */
    removeWork(work);
    check(DirectoryExists(work) == FALSE, "the work directory is removed");
    printf("%d failed\n", failures);
    return failures;
}
