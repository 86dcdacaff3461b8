#pragma once
#include <cstdint>

class CMsgConn;
struct W9xSocketRecord;

// The channel of the game server: at most one enciphered connection of
// protocol 0, opened with the game hello, handed to the agent module once
// its key exchange succeeded. It also owns the connection-level messages
// of protocol 0. Main thread only.

// Hooks the channel to the server connections (and takes it off). The
// message rows stay registered whatever these do.
void GcGameRegister();
void GcGameUnregister();
int32_t GcGameChannel(uint32_t notification, W9xSocketRecord* socket, uint32_t size, const void* data, void** slot);
// Asserts that no connect is pending; the hello goes first, in clear.
void GcGameConnectStart(uint32_t serial, const uint8_t address[24], uint32_t size, const void* hello);
uint32_t GcGameConnectPending();
// Why the game connection ended: 0 while one is wanted or up, 1 left by
// the client, 5 connect failed, 7 closed, else the server's reason.
int32_t GcGameResultCode();
// Zeroes the latency samples (a new connection starts without any).
void GcGamePingReset();
