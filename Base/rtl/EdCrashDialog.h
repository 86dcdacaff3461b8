#pragma once
#include <cstdint>

// Shows a written crash report to the user, who may mail it. The report
// buffer (text, capacity bytes) may be used for the mail's own data past the
// report's end. The answer does not let the process go on: the caller ignores
// it. Returns 0 when the dialog was closed or could not be shown.
int CrashDialogShow(const char* program, const char* kind, const char* file, int line, uint32_t capacity,
                    char* text);
