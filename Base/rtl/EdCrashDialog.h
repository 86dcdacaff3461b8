#pragma once
#include <cstdint>

// Shows a written crash report to the user, who may mail it. The report
// buffer (text, capacity bytes) may be used for the mail's own data past the
// report's end. The answer does not let the process go on: the caller ignores
// it. Returns 0 when the dialog was closed or could not be shown.
int CrashDialogShow(const char* program, const char* kind, const char* file, int line, uint32_t capacity,
                    char* text);

// Replaces text index (0-9) of the dialog's table by the user's language
// (narrow, in the ANSI code page; copied). Other indices change nothing.
void CrashDialogSetText(uint32_t index, const char* text);

// The user's e-mail address, offered as the report mail's reply address.
void CrashReportSetReplyAddress(const wchar_t* address);

// The mail relay: a host name, optionally ":" and a port (25 without one).
// Copied; at most 127 bytes are kept.
void CrashReportSetRelay(const char* relay);
// Recipients of the report mail, separated by ";". Copied; at most 127 bytes.
void CrashReportSetRecipients(const char* recipients);

// While set, CrashDialogShow returns 0 at once without showing anything:
// for unattended runs (test programs set it in every process they start),
// where no user is there to close a dialog.
void CrashDialogSetUnattended(bool unattended);
