#pragma once
#include <atomic>
#include <cstdint>

// Opaque, checked references to reference-counted objects. A handle names
// its object, a type name for messages ("HFile"), a four-letter access key
// that every lookup checks (0 leaves the handle unchecked) and optional
// callbacks run on close and duplicate. Each handle holds one reference.

// Base of every object that handles point to. The count changes only by
// interlocked adds, so handles to one object may live on several threads.
class CRefObject {
public:
    explicit CRefObject(int32_t initialRefs = 0) : m_refs(initialRefs) {}
    virtual ~CRefObject();  // asserts the count is 0
    CRefObject(const CRefObject&) = delete;
    CRefObject& operator=(const CRefObject&) = delete;

    void AddRef() { m_refs.fetch_add(1); }
    // Destroys the object when this was the last reference.
    void Release();
    int32_t RefCount() const { return m_refs.load(); }

private:
    std::atomic<int32_t> m_refs;
};

struct HandleRecord;
using HHandle = HandleRecord*;

using HandleCloseProc = void (*)(HHandle record);
using HandleDuplicateProc = void (*)(HHandle oldHandle, HHandle newHandle);

// A four-character access key such as 'file', without a multi-character literal:
// HandleKey('f', 'i', 'l', 'e') == 0x66696c65.
constexpr uint32_t HandleKey(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}

// typeName is not copied: pass a string literal.
HHandle HandleCreate(CRefObject* object, const char* typeName, uint32_t accessKey,
                     HandleCloseProc onClose, HandleDuplicateProc onDuplicate);
// Null for a null handle; a closed handle or a key mismatch is an assertion.
CRefObject* HandleGetObject(HHandle handle, uint32_t accessKey);
HHandle HandleDuplicate(HHandle handle);
void HandleClose(HHandle handle);
void HandleCloseIfSet(HHandle handle);

// For diagnostics and tests.
const char* HandleGetTypeName(HHandle handle);
uint32_t HandleLiveCount();
uint32_t HandleBlockCount();
