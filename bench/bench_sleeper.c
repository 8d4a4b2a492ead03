/* A process for the termination cases: it says it is ready, then sleeps until it is terminated. */
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc > 1)
    {
        HANDLE ready = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, argv[1]);
        if (ready)
        {
            ReleaseSemaphore(ready, 1, NULL);
            CloseHandle(ready);
        }
    }
    Sleep(INFINITE);
    return 0;
}
