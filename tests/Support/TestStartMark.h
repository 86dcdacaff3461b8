#pragma once
#include <windows.h>

// The runner (scripts/wine-exec) names a file in VT_TEST_STARTED that a test
// executable makes as the first thing its main does. A process that ended
// without output and without that file never reached its main: Wine did not
// bring it up, and the runner starts it again. One that made the file ran
// its own code, and its end stands as it came. The variable goes with the
// file, so that the processes this one starts (death-test children among
// them) do not make it again.
inline void TestStartMark() {
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("VT_TEST_STARTED", path, sizeof(path));
    if (!length || length >= sizeof(path))
        return;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    SetEnvironmentVariableA("VT_TEST_STARTED", nullptr);
}
