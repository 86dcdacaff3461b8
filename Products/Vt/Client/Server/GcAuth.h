#pragma once
#include "ExeAddr.h"
#include <cstdint>

struct W9xSocketRecord;

// The channel of the authentication server: protocol 3 over an accepted
// connection, at most one connection current, kept alive, identified once
// the key exchange is done. Main thread only.

// Registers protocol 3 and opens the data file (file id 10) for its report.
void GcAuthRegister();
void GcAuthUnregister();
int32_t GcAuthChannel(uint32_t notification, W9xSocketRecord* socket, uint32_t size, const void* data, void** slot);
// A message in word form (id first, one word per field) on the current
// connection; 0 when none is current.
uint32_t GcAuthSend(const uintptr_t* words, uint32_t count);
// Passes a chat line on as message 17 (at most 255 characters go); 0 when
// no connection is current.
uint32_t GcSendText(const wchar_t* text);
// 0 with the current connection's id; -1 while a key exchange is pending;
// else the address state's code (26 or 58). id may be null.
int32_t GcAuthStatus(uint32_t* id);
uint32_t GcAuthIsLoggedIn();
void GcAuthReconnect(uint32_t selector);
void GcAuthLogout(uint32_t value);
// Codes 0 to 10; others are ignored.
void GcSetLanguage(uint32_t code);
uint32_t GcGetLanguage();
void GcGetMachineId(uint8_t out[16]);
// -1 (and the status) until a server hello arrived on the current one.
int32_t GcGetServerValue(int32_t* value);
int32_t GcGetDataFileState();
// Non-zero until a data file transfer of the current registration ended:
// then the message-of-the-day file (archive file 10) is as the server
// left it, or as it was when the transfer failed its check.
uint32_t GcGetMotdPending();
// The last server that accepted a connection, all zero when none or when
// the record is 12 hours old or more.
ExeNetAddr GcLastServerLoad();
void GcLastServerSave(const ExeNetAddr* address);
