#include "OsFile.h"
#include <windows.h>

const wchar_t* OsGetCommandLine() {
    return GetCommandLineW();
}
