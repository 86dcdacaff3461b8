#pragma once
#include "ExeSocket.h"

// The Win32 socket back end behind the executive's socket slots: one
// thread, "W9xSock", owns a hidden window that receives every socket's
// notifications from the system and calls the owners' notify procedures.
uint32_t W9xSocketConnect(const SocketConnectParams* params);
void W9xSocketCancelConnect(void* notify, uint32_t socketId);
uint32_t W9xSocketSend(W9xSocketRecord* record, const void* bytes, uint32_t length);
uint32_t W9xSocketSendNotify(W9xSocketRecord* record, const void* bytes, uint32_t length, uint32_t user);
void W9xSocketShutdown(W9xSocketRecord* record, uint32_t flag);
void W9xSocketShutdownAll(W9xSocketRecord* const* records, uint32_t count, uint32_t flag, uint32_t deadline);
uint32_t W9xSocketDrainDeadline();
void W9xSocketClose(W9xSocketRecord* record);
void W9xSocketSetDelay(W9xSocketRecord* record, uint32_t flag);
// Tests: the clock the shutdowns' deadlines are kept on (null: the system's
// millisecond clock again), so that a test moves it past a deadline by hand.
void W9xSocketSetClock(uint32_t (*clock)());
// Ends the socket thread (part of stopping the workers at exit).
void W9xSocketStop();
