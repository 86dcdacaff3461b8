#include "EdError.h"
#include <cstdio>
#include <cstdlib>

// Until the crash report exists: say what failed where, then end the
// process through the runtime's normal exit with code 1.
void AssertFail(const char* message, const char* file, int line) {
    fprintf(stderr, "Assertion: %s\n%s(%d)\n", message ? message : "", file ? file : "EdError", line);
    fflush(stderr);
    exit(1);
}
