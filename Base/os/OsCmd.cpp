#include "OsCmd.h"
#include "EdError.h"
#include "Mem.h"
#include <windows.h>

// Taken at static initialisation. Systems without a wide command line give
// an ANSI one, converted into a heap copy that this unit owns.
namespace {
struct CommandLine {
    const wchar_t* text = nullptr;
    wchar_t* owned = nullptr;
    CommandLine() {
        const wchar_t* wide = GetCommandLineW();
        if (wide && *wide) {
            text = wide;
            return;
        }
        const char* ansi = GetCommandLineA();
        ASSERT(ansi && *ansi);
        int length = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
        ASSERT(length > 0);
        owned = static_cast<wchar_t*>(MEM_ALLOC(uint32_t(length) * sizeof(wchar_t), 0));
        MultiByteToWideChar(CP_ACP, 0, ansi, -1, owned, length);
        text = owned;
    }
    ~CommandLine() { MemFree(owned); }
};
}  // namespace

static CommandLine s_commandLine;

const wchar_t* OsCmdGetCommandLine() {
    return s_commandLine.text;
}
