#pragma once
#include <cstdint>

// Two byte-rate meters fed by every message connection: 0 counts received
// bytes, 1 sent bytes. Any thread.
enum : uint32_t {
    kMsgPerfReceived = 0,
    kMsgPerfSent = 1,
};

// Returns the meter's count before the addition.
uint32_t MsgPerfAdd(uint32_t meter, uint32_t bytes);
// Bytes per second over the last four seconds or so, 0 when nothing came.
uint32_t MsgPerfRate(uint32_t meter);
