#pragma once
#include <cstdint>

class CMsgConn;

// Property slot 9 of every event context holds an array of connection
// pointers, made empty with the context and freed with it. Clears entry
// index of the calling thread's array, which must hold that connection.
void MsgPropClear(CMsgConn* connection, uint32_t index);
