/*
 * Runs the RC4 key schedule and keystream on a caller-owned CState, and builds the object behind
 * an RC4 HCryptKey on them: the constructor schedules once, and each Crypt resizes the output
 * array and carries the same stream on.
 */
#include "CptRc4.h"
#include "CptLocal.h"
#include "EdError.h"

using namespace CptRc4;

// The key is cycled through the 256 schedule steps by an index that wraps at length, so a 3-byte
// key feeds bytes 0, 1, 2, 0, 1 and so on. j wraps modulo 256 through its uint8_t type.
void CptRc4Init(CState* state, const void* key, uint32_t length) {
    ASSERT(state);
    ASSERT(key && length);
    const uint8_t* k = static_cast<const uint8_t*>(key);
    for (uint32_t n = 0; n < 256; ++n)
        state->s[n] = uint8_t(n);
    uint8_t j = 0;
    uint32_t index = 0;
    for (uint32_t n = 0; n < 256; ++n) {
        j = uint8_t(j + state->s[n] + k[index]);
        if (++index == length)
            index = 0;
        uint8_t t = state->s[n];
        state->s[n] = state->s[j];
        state->s[j] = t;
    }
    state->i = 0;
    state->j = 0;
}

void CptRc4Crypt(CState* state, void* out, const void* data, uint32_t length) {
    ASSERT(state);
    ASSERT((out && data) || !length);
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint8_t* dest = static_cast<uint8_t*>(out);
    // Local copies of the indices keep them in registers across the loop.
    uint8_t i = uint8_t(state->i), j = uint8_t(state->j);
    uint8_t* s = state->s;
    for (uint32_t n = 0; n < length; ++n) {
        i = uint8_t(i + 1);
        uint8_t si = s[i];
        j = uint8_t(j + si);
        uint8_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        dest[n] = in[n] ^ s[uint8_t(si + sj)];
    }
    state->i = i;
    state->j = j;
}

CCptRc4Key::CCptRc4Key(const void* key, uint32_t length) {
    CptRc4Init(&m_state, key, length);
}

void CCptRc4Key::Crypt(Array<uint8_t>* out, uint32_t length, const void* data) {
    ASSERT(out);
    ASSERT(data || !length);
    // The resize comes first because the keystream is written straight into the array's storage.
    out->Resize(length);
    CptRc4Crypt(&m_state, out->Data(), data, length);
}
