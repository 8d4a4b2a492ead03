/* A planted stand-in for a system DLL, built once for each name (MARKER_MSI, MARKER_VERSION, ...): it
 * exports failing stubs of what the hosts and Wine's own DLLs import from that DLL, so that binding to it
 * succeeds as a proxy DLL's would, and when a process loads it, it leaves NAME.loaded beside itself
 * with the path of the program that loaded it. */
#include <windows.h>

#define STUB_ERROR ERROR_CALL_NOT_IMPLEMENTED
#define EXPORT __declspec(dllexport)

static void Mark(HINSTANCE self)
{
    char path[MAX_PATH + 8], program[MAX_PATH];
    DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
    DWORD m = GetModuleFileNameA(NULL, program, MAX_PATH);
    if (!n || n >= MAX_PATH) return;
    lstrcpyA(path + n, ".loaded");
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(file, program, m < MAX_PATH ? m : 0, &written, NULL);
    WriteFile(file, "\r\n", 2, &written, NULL);
    CloseHandle(file);
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) Mark(self);
    return TRUE;
}

static UINT Fail(void)
{
    SetLastError(STUB_ERROR);
    return STUB_ERROR;
}

#ifdef MARKER_MSI
typedef unsigned long MSIHANDLE;
EXPORT UINT WINAPI MsiCloseHandle(MSIHANDLE h)
{
    return Fail();
}
EXPORT MSIHANDLE WINAPI MsiCreateRecord(UINT n)
{
    Fail();
    return 0;
}
EXPORT UINT WINAPI MsiGetPropertyA(MSIHANDLE h, LPCSTR name, LPSTR value, DWORD* size)
{
    return Fail();
}
EXPORT int WINAPI MsiProcessMessage(MSIHANDLE h, int type, MSIHANDLE record)
{
    Fail();
    return -1;
}
EXPORT UINT WINAPI MsiRecordSetStringA(MSIHANDLE h, UINT field, LPCSTR value)
{
    return Fail();
}
EXPORT UINT WINAPI MsiSetPropertyA(MSIHANDLE h, LPCSTR name, LPCSTR value)
{
    return Fail();
}
/* What velcall and the test programs' session code call. */
EXPORT UINT WINAPI MsiDatabaseCommit(MSIHANDLE h)
{
    return Fail();
}
EXPORT UINT WINAPI MsiDatabaseOpenViewA(MSIHANDLE h, LPCSTR sql, MSIHANDLE* view)
{
    return Fail();
}
EXPORT MSIHANDLE WINAPI MsiGetActiveDatabase(MSIHANDLE h)
{
    Fail();
    return 0;
}
EXPORT UINT WINAPI MsiGetSummaryInformationA(MSIHANDLE h, LPCSTR path, UINT updates, MSIHANDLE* out)
{
    return Fail();
}
EXPORT UINT WINAPI MsiOpenDatabaseA(LPCSTR path, LPCSTR persist, MSIHANDLE* out)
{
    return Fail();
}
EXPORT UINT WINAPI MsiOpenPackageA(LPCSTR path, MSIHANDLE* out)
{
    return Fail();
}
EXPORT UINT WINAPI MsiRecordGetStringA(MSIHANDLE h, UINT field, LPSTR value, DWORD* size)
{
    return Fail();
}
EXPORT void* WINAPI MsiSetExternalUIA(void* handler, DWORD filter, void* context)
{
    Fail();
    return NULL;
}
EXPORT int WINAPI MsiSetInternalUI(int level, HWND* window)
{
    Fail();
    return 0;
}
EXPORT UINT WINAPI MsiSummaryInfoPersist(MSIHANDLE h)
{
    return Fail();
}
EXPORT UINT WINAPI MsiSummaryInfoSetPropertyA(MSIHANDLE h, UINT id, UINT type, INT value, FILETIME* time,
                                              LPCSTR text)
{
    return Fail();
}
EXPORT UINT WINAPI MsiViewClose(MSIHANDLE h)
{
    return Fail();
}
EXPORT UINT WINAPI MsiViewExecute(MSIHANDLE h, MSIHANDLE record)
{
    return Fail();
}
EXPORT UINT WINAPI MsiViewFetch(MSIHANDLE h, MSIHANDLE* record)
{
    return Fail();
}
#endif

#ifdef MARKER_VERSION
EXPORT DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR path, DWORD* handle)
{
    Fail();
    return 0;
}
EXPORT BOOL WINAPI GetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD size, void* data)
{
    Fail();
    return FALSE;
}
EXPORT BOOL WINAPI VerQueryValueA(const void* block, LPCSTR sub, void** out, UINT* size)
{
    Fail();
    return FALSE;
}
/* Wine's user32 and msi import these. */
EXPORT DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR path, DWORD* handle)
{
    Fail();
    return 0;
}
EXPORT BOOL WINAPI GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD size, void* data)
{
    Fail();
    return FALSE;
}
EXPORT BOOL WINAPI VerQueryValueW(const void* block, LPCWSTR sub, void** out, UINT* size)
{
    Fail();
    return FALSE;
}
#endif

#ifdef MARKER_NETAPI32
EXPORT DWORD WINAPI DsRoleGetPrimaryDomainInformation(LPCWSTR server, int level, BYTE** out)
{
    return Fail();
}
EXPORT void WINAPI DsRoleFreeMemory(void* p) {}
#endif

#ifdef MARKER_SECUR32
EXPORT BOOLEAN WINAPI TranslateNameA(LPCSTR name, int from, int to, LPSTR out, ULONG* size)
{
    Fail();
    return FALSE;
}
#endif

#ifdef MARKER_WTSAPI32
EXPORT BOOL WINAPI WTSQuerySessionInformationA(HANDLE server, DWORD session, int info, LPSTR* out,
                                               DWORD* bytes)
{
    Fail();
    return FALSE;
}
EXPORT void WINAPI WTSFreeMemory(void* p) {}
#endif

/* What Wine's msi.dll and netapi32.dll import: a planted copy would be reached through them. */
#ifdef MARKER_CABINET
EXPORT void* __cdecl FDICreate(void* alloc, void* free, void* open, void* read, void* write, void* close,
                               void* seek, int cpu, void* error)
{
    Fail();
    return NULL;
}
EXPORT BOOL __cdecl FDICopy(void* h, char* cab, char* path, int flags, void* notify, void* decrypt,
                            void* user)
{
    Fail();
    return FALSE;
}
EXPORT BOOL __cdecl FDIDestroy(void* h)
{
    Fail();
    return FALSE;
}
#endif

#ifdef MARKER_DNSAPI
EXPORT LONG WINAPI DnsQuery_W(LPCWSTR name, WORD type, DWORD options, void* extra, void** results,
                              void* reserved)
{
    return (LONG)Fail();
}
EXPORT void WINAPI DnsRecordListFree(void* list, int type) {}
#endif
