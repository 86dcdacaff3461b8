#pragma once
#include <cstdint>

// The character area's messages as the game server reads and writes them,
// written out for the protocol (never taken from the client): the client's
// 85 on side 1 of protocol 0, recorded by the game double like its other
// rows, and the server's 202 (0x31 to 0xFE), which the double sends in its
// word form (GameServerDouble).
// The double also holds every record to the size the server reads it
// with; a message of another size fails the connection (ParseFailed).
// Once per process, before the first double's connection.
void GameServerCharRowsRegister();

// The record size (bytes, id included) the server reads message id with;
// 0 for an id that is not a character message.
uint32_t GameServerCharRecordSize(uint32_t id);
