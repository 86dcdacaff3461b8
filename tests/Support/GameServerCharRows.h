#pragma once
#include <cstdint>

// The character area's client messages as the game server reads them,
// written out for the protocol (never taken from the client): 85 rows on
// side 1 of protocol 0, recorded by the game double like its other rows.
// The double also holds every record to the size the server reads it
// with; a message of another size fails the connection (ParseFailed).
// Once per process, before the first double's connection.
void GameServerCharRowsRegister();

// The record size (bytes, id included) the server reads message id with;
// 0 for an id that is not a character message.
uint32_t GameServerCharRecordSize(uint32_t id);
