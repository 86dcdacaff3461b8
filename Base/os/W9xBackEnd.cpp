#include "W9xBackEnd.h"
#include "EdError.h"
#include "Mem.h"
#include "W9xFile.h"
#include "W9xSocket.h"
#include "W9xThread.h"
#include <winsock2.h>

// Allocations made through the table are tagged with this file and line, not with the caller's.
static void* W9xAlloc(uint32_t size) {
    return MemAlloc(size, 0, __FILE__, __LINE__);
}

static void W9xFree(void* block) {
    MemFree(block);
}

void W9xFillBackEndOps(ExeBackEndOps* ops) {
    ASSERT(ops);
    ops->quit = W9xQuit;
    ops->mainWait = W9xMainWait;
    ops->startWorkers = W9xStartWorkers;
    ops->stopWorkers = W9xStopWorkers;
    ops->sleep = W9xSleep;
    // Calling this slot or socketSetNotifyProc stops at an assertion instead of returning.
    ops->notImplemented = [] { AssertFail("Not implemented", __FILE__, __LINE__); };
    ops->alloc = W9xAlloc;
    ops->free = W9xFree;
    ops->fileOpen = W9xFileOpen;
    ops->fileOpenEx = W9xFileOpenEx;
    ops->fileClose = W9xFileClose;
    ops->fileRead = W9xFileRead;
    ops->fileWrite = W9xFileWrite;
    ops->fileFlush = W9xFileFlush;
    // Always reports 1, whatever the caller's situation.
    ops->returnsOne = []() -> uint32_t { return 1; };
    ops->waitRequest = W9xWaitRequest;
    ops->fileNotify = W9xFileNotify;
    ops->fileSetTime = W9xFileSetTime;
    ops->socketConnect = W9xSocketConnect;
    ops->socketCancelConnect = W9xSocketCancelConnect;
    ops->socketSend = W9xSocketSend;
    ops->socketSendNotify = W9xSocketSendNotify;
    ops->socketShutdown = W9xSocketShutdown;
    ops->socketClose = W9xSocketClose;
    ops->socketSetNotifyProc = [] { AssertFail("SocketSetNotifyProc", __FILE__, __LINE__); };
    ops->nothing25 = [] {};
    ops->socketSetDelay = W9xSocketSetDelay;
    // Takes three pointers and always returns 0 without reading them.
    ops->zero27 = [](void*, void*, void*) -> uint32_t { return 0; };
    ops->nothing28 = [] {};
    ops->nothing29 = [](void*) {};
    ops->socketShutdownAll = W9xSocketShutdownAll;
    ops->socketDrainDeadline = W9xSocketDrainDeadline;
}

// Requests version 1.1. On success it stores the version the library granted through granted,
// which must not be null, and returns 0.
uint32_t W9xSocketStartup(uint16_t* granted) {
    WSADATA data;
    // A failed start-up returns its error: the library's last error is not
    // set then, since the library never started.
    if (int error = WSAStartup(MAKEWORD(1, 1), &data))
        return uint32_t(error);
    *granted = data.wVersion;
    return 0;
}

void W9xSocketCleanup() {
    WSACleanup();
}
