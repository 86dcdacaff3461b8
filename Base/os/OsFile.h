#pragma once
#include <cstdint>

// The process command line as the system holds it; lives as long as the
// process.
const wchar_t* OsGetCommandLine();
