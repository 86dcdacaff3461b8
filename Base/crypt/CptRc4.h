#pragma once
#include <cstdint>

// The published RC4 key schedule and keystream. The key objects behind
// HCryptKey and the message connection's two streams both run on this.
namespace CptRc4 {

struct CState {
    uint32_t i;
    uint32_t j;
    uint8_t s[256];
};

}  // namespace CptRc4

// The key index wraps at length; an empty key is a bug in the caller.
// i and j start at 0 after the schedule.
void CptRc4Init(CptRc4::CState* state, const void* key, uint32_t length);
// out = data XOR the next length keystream bytes; out may equal data.
// The state advances, so successive calls continue one stream.
void CptRc4Crypt(CptRc4::CState* state, void* out, const void* data, uint32_t length);
