/* velmora_rollback: marks the kit's rollback actions (Velmora_Rollback...) as rollback actions in a
   package built with wixl. wixl knows no Execute="rollback" (it would write an immediate action), so
   Velmora.wxi declares them for wixl (-D VelmoraWixl=1) as deferred actions, and this program adds the
   rollback flag (0x100) to their Type. Run it once on each such package before the package is used;
   on a package that is marked already it changes nothing. Packages built with the WiX toolset need
   nothing of this.
     i686-w64-mingw32-gcc -O2 -o velmora_rollback.exe velmora_rollback.c -lmsi
     wine velmora_rollback.exe setup.msi        (or velmora_rollback.exe setup.msi on Windows)
   Prints each marked action with its new Type; exit code 0, or 1 when the package holds no rollback
   action of the kit or cannot be changed. */
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#define IN_SCRIPT 0x400
#define ROLLBACK 0x100

static int MarkAll(MSIHANDLE database)
{
    MSIHANDLE view = 0, row = 0;
    int marked = 0;
    if (MsiDatabaseOpenViewA(database, "SELECT `Action`, `Type` FROM `CustomAction`", &view) != ERROR_SUCCESS)
        return -1;
    if (MsiViewExecute(view, 0) != ERROR_SUCCESS) marked = -1;
    while (marked >= 0 && MsiViewFetch(view, &row) == ERROR_SUCCESS)
    {
        char action[73];
        DWORD size = sizeof action;
        if (MsiRecordGetStringA(row, 1, action, &size) == ERROR_SUCCESS &&
            strncmp(action, "Velmora_Rollback", 16) == 0)
        {
            int type = MsiRecordGetInteger(row, 2) | IN_SCRIPT | ROLLBACK;
            if (MsiRecordSetInteger(row, 2, type) != ERROR_SUCCESS ||
                MsiViewModify(view, MSIMODIFY_UPDATE, row) != ERROR_SUCCESS)
                marked = -1;
            else
            {
                printf("%s %d\n", action, type);
                ++marked;
            }
        }
        MsiCloseHandle(row);
    }
    MsiViewClose(view);
    MsiCloseHandle(view);
    return marked;
}

int main(int argc, char** argv)
{
    MSIHANDLE database = 0;
    int marked;
    if (argc != 2)
    {
        fprintf(stderr, "usage: velmora_rollback PACKAGE.msi\n");
        return 1;
    }
    if (MsiOpenDatabaseA(argv[1], MSIDBOPEN_TRANSACT, &database) != ERROR_SUCCESS)
    {
        fprintf(stderr, "velmora_rollback: cannot open %s\n", argv[1]);
        return 1;
    }
    marked = MarkAll(database);
    if (marked > 0 && MsiDatabaseCommit(database) != ERROR_SUCCESS) marked = -1;
    MsiCloseHandle(database);
    if (marked <= 0)
    {
        fprintf(stderr, marked == 0 ? "velmora_rollback: no Velmora_Rollback action in %s\n"
                                    : "velmora_rollback: %s could not be changed\n", argv[1]);
        return 1;
    }
    return 0;
}
