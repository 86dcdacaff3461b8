#pragma once
#include <cstdint>

// The executive never calls the system directly: every service that needs
// it goes through this one table, filled by the Win32 back end at static
// initialisation (before WinMain) and read-only afterwards. Slot numbers
// are fixed; the comments name the back end's operation in each.

struct W9xFileObject;    // a disk file of the back end
struct W9xSocketRecord;  // a connection of the back end
struct SocketConnectParams;

// Called on a worker when a queued file request completes: the request's
// kind (0 flush, 1 read, 2 notify, 3 write), its information record and the
// address of the file's notify context.
using IoFileNotifyProc = void (*)(W9xFileObject* file, uint32_t kind, void* info, void* context);

struct ExeBackEndOps {
    void (*quit)();                                     // 0 W9xQuit
    void (*mainWait)();                                 // 1 W9xMainWait
    void (*startWorkers)();                             // 2 W9xStartWorkers
    void (*stopWorkers)(uint32_t timeoutMs);            // 3 W9xStopWorkers
    void (*sleep)(uint32_t ms);                         // 4 W9xSleep
    void (*notImplemented)();                           // 5 asserts "Not implemented"
    void* (*alloc)(uint32_t size);                      // 6 W9xAlloc
    void (*free)(void* block);                          // 7 W9xFree
    W9xFileObject* (*fileOpen)(const wchar_t* path, IoFileNotifyProc notify, uint32_t* error, uint32_t flags,
                               void* context, uint64_t* size, uint64_t* fileTime);  // 8 W9xFileOpen
    W9xFileObject* (*fileOpenEx)(const wchar_t* path, IoFileNotifyProc notify, uint32_t* error, uint32_t access,
                                 uint32_t disposition, uint32_t share, uint32_t attributes, void* context,
                                 uint64_t* size, uint64_t* fileTime);  // 9 W9xFileOpenEx
    void (*fileClose)(W9xFileObject* file, uint32_t sizeLow, uint32_t sizeHigh);  // 10 W9xFileClose
    uint32_t (*fileRead)(W9xFileObject* file, void* buffer, uint32_t offsetLow, uint32_t offsetHigh,
                         uint32_t length, uint32_t flags, uint32_t user);  // 11 W9xFileRead
    uint32_t (*fileWrite)(W9xFileObject* file, const void* buffer, uint32_t offsetLow, uint32_t offsetHigh,
                          uint32_t length, uint32_t flags, uint32_t user);  // 12 W9xFileWrite
    uint32_t (*fileFlush)(W9xFileObject* file, uint32_t notify, uint32_t sizeLow, uint32_t sizeHigh,
                          uint32_t user);  // 13 W9xFileFlush
    uint32_t (*returnsOne)();                                           // 14 answers 1
    uint32_t (*waitRequest)(uint32_t id, uint32_t timeoutMs);          // 15 W9xWaitRequest
    uint32_t (*fileNotify)(W9xFileObject* file, uint32_t notify, uint32_t user);  // 16 W9xFileNotify
    void (*fileSetTime)(W9xFileObject* file, uint64_t fileTime);       // 17 W9xFileSetTime
    uint32_t (*socketConnect)(const SocketConnectParams* params);      // 18 W9xSocketConnect
    void (*socketCancelConnect)(void* notify, uint32_t socketId);      // 19 W9xSocketCancelConnect
    uint32_t (*socketSend)(W9xSocketRecord* socket, const void* bytes, uint32_t length);  // 20 W9xSocketSend
    uint32_t (*socketSendNotify)(W9xSocketRecord* socket, const void* bytes, uint32_t length,
                                 uint32_t user);                        // 21 W9xSocketSendNotify
    void (*socketShutdown)(W9xSocketRecord* socket, uint32_t flag);     // 22 W9xSocketShutdown
    void (*socketClose)(W9xSocketRecord* socket);                       // 23 W9xSocketClose
    void (*socketSetNotifyProc)();                                      // 24 asserts "SocketSetNotifyProc"
    void (*nothing25)();                                                // 25 does nothing
    void (*socketSetDelay)(W9xSocketRecord* socket, uint32_t flag);     // 26 W9xSocketSetDelay
    uint32_t (*zero27)(void* a, void* b, void* c);                      // 27 answers 0
    void (*nothing28)();                                                // 28 does nothing
    void (*nothing29)(void* a);                                         // 29 does nothing
    void (*socketShutdownAll)(W9xSocketRecord* const* sockets, uint32_t count, uint32_t flag,
                              uint32_t deadline);                       // 30 W9xSocketShutdownAll
    uint32_t (*socketDrainDeadline)();                                  // 31 W9xSocketDrainDeadline
};
constexpr uint32_t kExeBackEndSlotCount = 32;
static_assert(sizeof(ExeBackEndOps) == kExeBackEndSlotCount * sizeof(void (*)()));

// The table as filled, for the back end's own checks and its tests.
const ExeBackEndOps* ExeIoGetBackEndOps();
