#include "ExeIo.h"
#include "MainCli.h"

// The process entry. The system's handle types stay out of the product:
// C linkage and the calling convention are all the runtime's call needs.
extern "C" int __stdcall WinMain(void* instance, void* previous, char* commandLine, int show) {
    return int(ExeMainRun(ClientStartup, ClientShutdown));
}
