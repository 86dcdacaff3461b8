#pragma once
#include <cstdint>

// The network diagnostic utility: six tests of the player's network and
// system with their progress in a small dialog, and a plain-text report.

// "NetworkDiag.log": callers join it to the program's data folder.
const wchar_t* DiagReportName();

// Runs the tests with the dialog, writing the report at reportPath, on the
// calling thread (the dialog is modal; the tests run on a worker). The
// active window is hidden meanwhile. Returns 1 when the user chose to view
// the results (the report is then opened in the shell and the window left
// minimised), 0 when the run was cancelled or the dialog closed.
uint32_t DiagRun(const wchar_t* reportPath);
