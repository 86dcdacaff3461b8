// A program for the runner's own test (WineExecTest.sh): it ends before its
// main while a count file says so, as a start that Wine did not bring up
// would, and otherwise runs its main like a test executable.
#include "TestStartMark.h"
#include <cstdio>
#include <cstring>
#include <windows.h>

namespace {

// VT_PROBE_EARLY_ENDS names a file holding a count: while it is above zero,
// each start takes one off and ends here, with code 1 and no output.
int EndEarlyWhileCounted() {
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("VT_PROBE_EARLY_ENDS", path, sizeof(path));
    if (!length || length >= sizeof(path))
        return 0;
    int count = 0;
    if (FILE* file = fopen(path, "r")) {
        if (fscanf(file, "%d", &count) != 1)
            count = 0;
        fclose(file);
    }
    if (count <= 0)
        return 0;
    if (FILE* file = fopen(path, "w")) {
        fprintf(file, "%d\n", count - 1);
        fclose(file);
    }
    ExitProcess(1);
}

[[maybe_unused]] const int s_endedEarly = EndEarlyWhileCounted();

}  // namespace

int main(int argc, char** argv) {
    TestStartMark();
    // A program that ran and failed without a word: its end must stand.
    if (argc > 1 && !strcmp(argv[1], "quiet-failure"))
        return 1;
    // As quiet, while a line lands in the log named (the wineserver's,
    // as when the server ends a process for a fault of the protocol).
    if (argc > 2 && !strcmp(argv[1], "server-says")) {
        if (FILE* log = fopen(argv[2], "a")) {
            fprintf(log, "probe: a line of the server's log\n");
            fclose(log);
        }
        return 1;
    }
    printf("the probe ran\n");
    return 0;
}
