/* Starts a copy of the running program with `argument` (none when NULL) and the CreateProcess
   `flags`, leaving it to run; whether it started. */
#include <stdio.h>
#include <windows.h>

static int start_self(const char *argument, DWORD flags)
{
    char self[MAX_PATH];
    char line[MAX_PATH + 32];
    GetModuleFileNameA(NULL, self, sizeof self);
    snprintf(line, sizeof line, "\"%s\" %s", self, argument != NULL ? argument : "");
    STARTUPINFOA startup;
    PROCESS_INFORMATION started;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    if (!CreateProcessA(NULL, line, NULL, NULL, FALSE, flags, NULL, NULL, &startup, &started))
        return 0;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return 1;
}
