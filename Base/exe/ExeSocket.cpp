/*
 * Forwards each socket entry point to its slot in the back-end operations table, with the
 * arguments unchanged. Only SocketConnect calls ExeIoStart first, so the back end's workers are
 * started before any connection exists.
 */
#include "ExeSocket.h"
#include "ExeIo.h"

// The executive's entry points hand their arguments to the back end's
// slots as they are.

uint32_t SocketConnect(const SocketConnectParams* params) {
    ExeIoStart();
    return ExeIoGetBackEndOps()->socketConnect(params);
}

void SocketCancelConnect(SocketNotifyProc notify, uint32_t socketId) {
    // The notify procedure goes through the table as an untyped pointer; the back end picks the
    // connecting sockets by it and by the id.
    ExeIoGetBackEndOps()->socketCancelConnect(reinterpret_cast<void*>(notify), socketId);
}

uint32_t SocketSend(W9xSocketRecord* socket, const void* bytes, uint32_t length) {
    return ExeIoGetBackEndOps()->socketSend(socket, bytes, length);
}

void SocketShutdown(W9xSocketRecord* socket, uint32_t flag) {
    ExeIoGetBackEndOps()->socketShutdown(socket, flag);
}

void SocketShutdownAll(W9xSocketRecord* const* sockets, uint32_t count, uint32_t flag, uint32_t deadline) {
    ExeIoGetBackEndOps()->socketShutdownAll(sockets, count, flag, deadline);
}

uint32_t SocketDrainDeadline() {
    return ExeIoGetBackEndOps()->socketDrainDeadline();
}

void SocketClose(W9xSocketRecord* socket) {
    ExeIoGetBackEndOps()->socketClose(socket);
}

void SocketSetDelay(W9xSocketRecord* socket, uint32_t flag) {
    ExeIoGetBackEndOps()->socketSetDelay(socket, flag);
}
