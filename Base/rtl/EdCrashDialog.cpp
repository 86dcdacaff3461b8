#include "EdCrashDialog.h"

// No dialog yet: the report is already in the crash log and the dump beside
// it, and a crash must never wait for a user who is not there.
int CrashDialogShow(const char*, const char*, const char*, int, uint32_t, char*) {
    return 0;
}
