/*
 * Creates a small installer database and opens a session on it. BuildMinimalPackage sends its SQL
 * through Run, adds the summary information and commits; OpenMinimalSession goes on only if that
 * worked. The session handle passes to the caller, who has to close it.
 */
#include "msi_package.h"

#include <msidefs.h>
#include <msiquery.h>

namespace velmora_tools
{
namespace
{
// Executes one statement that yields no rows. The view is closed whether or not the execution
// succeeded, so a failed statement leaves no handle on the database.
bool Run(MSIHANDLE db, const char* sql)
{
    MSIHANDLE view = 0;
    if (MsiDatabaseOpenViewA(db, sql, &view) != ERROR_SUCCESS) return false;
    UINT r = MsiViewExecute(view, 0);
    MsiViewClose(view);
    MsiCloseHandle(view);
    return r == ERROR_SUCCESS;
}
} // namespace

bool BuildMinimalPackage(const std::string& path, std::string& error)
{
    MSIHANDLE db = 0;
    UINT opened = MsiOpenDatabaseA(path.c_str(), MSIDBOPEN_CREATE, &db);
    if (opened != ERROR_SUCCESS)
    {
        error = "MsiOpenDatabaseA failed with " + std::to_string(opened);
        return false;
    }
    // The && order matters: the row can be inserted only once the table exists.
    bool ok = Run(db, "CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` CHAR(0) NOT NULL "
                      "PRIMARY KEY `Property`)") &&
              Run(db, "INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductCode', "
                      "'{5C1A3F62-7B0D-4E8A-9C11-2B9F3D6E8A40}')");
    // The installer refuses a package without its summary information.
    MSIHANDLE summary = 0;
    if (ok && MsiGetSummaryInformationA(db, nullptr, 8, &summary) == ERROR_SUCCESS)
    {
        FILETIME none = {};
        MsiSummaryInfoSetPropertyA(summary, PID_TEMPLATE, VT_LPSTR, 0, &none, "Intel;1033");
        MsiSummaryInfoSetPropertyA(summary, PID_REVNUMBER, VT_LPSTR, 0, &none,
                                   "{3E1D2C44-9A57-4F0B-8D6E-71C2A9B5F013}");
        MsiSummaryInfoSetPropertyA(summary, PID_PAGECOUNT, VT_I4, 200, &none, nullptr);
        MsiSummaryInfoSetPropertyA(summary, PID_WORDCOUNT, VT_I4, 2, &none, nullptr);
        // Persisting puts the summary into the database, so it has to come before the commit.
        ok = MsiSummaryInfoPersist(summary) == ERROR_SUCCESS;
        MsiCloseHandle(summary);
    }
    else
    {
        ok = false;
    }
    // The database was opened in transacted mode: nothing reaches the file until this commit.
    MsiDatabaseCommit(db);
    MsiCloseHandle(db);
    if (!ok) error = "could not build the minimal package";
    return ok;
}

MSIHANDLE OpenMinimalSession(const std::string& path, std::string& error)
{
    if (!BuildMinimalPackage(path, error)) return 0;
    // Set before the package is opened, so that opening it shows no dialogs.
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MSIHANDLE session = 0;
    UINT opened = MsiOpenPackageA(path.c_str(), &session);
    if (opened != ERROR_SUCCESS)
    {
        error = "MsiOpenPackageA failed with " + std::to_string(opened);
        return 0;
    }
    return session;
}
} // namespace velmora_tools
