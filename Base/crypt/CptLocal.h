#pragma once
#include "Array.h"
#include "CptRc4.h"
#include "Handle.h"

// The objects behind HCryptKey. Only this library sees them; callers hold
// handles.
class ICptKey : public CRefObject {
public:
    ICptKey() : CRefObject(0) {}
    // out is resized to length bytes: data XOR the key's next keystream.
    virtual void Crypt(Array<uint8_t>* out, uint32_t length, const void* data) = 0;
    // Every key so far is a stream cipher that can continue its stream.
    virtual uint32_t Query() const { return 1; }
};

class CCptRc4Key : public ICptKey {
public:
    CCptRc4Key(const void* key, uint32_t length);
    void Crypt(Array<uint8_t>* out, uint32_t length, const void* data) override;

private:
    CptRc4::CState m_state;
};

// Turns the processor's SHA instructions off, or back on where the
// processor has them, so that tests and benchmarks reach the plain code on
// any host. Returns the previous setting; not for use while others hash.
bool CptShaSetExtensions(bool use);
