#include "FrCodes.h"
#include "FrText.h"
#include "FrLocal.h"
#include "EdError.h"
#include "Hash.h"
#include "Mem.h"
#include "TextApi.h"
#include <cstddef>
#include <new>

// Encoded game strings on their way to display text for frames. A request
// is keyed by {frame, slot}; the text system calls back with the request
// itself as its context, once, unless it was cancelled.

namespace {

struct Request {
    HashLink link;  // the hash's list of all requests too
    HFrame frame;
    uint32_t slot;
};

struct Key {
    HFrame frame;
    uint32_t slot;
};
static_assert(sizeof(Key) == 8);

Hash<Request> s_requests;

Hash<Request>& Requests() {
    if (!s_requests.mask)
        s_requests.Init(HASH_OFFSET(Request, link));
    return s_requests;
}

uint32_t KeyHash(HFrame frame, uint32_t slot) {
    const Key key = {frame, slot};
    return HashBytes(&key, sizeof key);
}

void Free(Request* request) {
    Requests().Remove(request);
    request->~Request();
    MemFree(request);
}

void Receive(void* context, const wchar_t* text) {
    auto* request = static_cast<Request*>(context);
    const HFrame frame = request->frame;
    const FrDecodedText decoded = {request->slot, text};
    Free(request);
    // Requests of a frame go with it: the frame is live here.
    FrSendToFrame(FrGetRecord(frame), kFrCodeTextDecoded.code, uintptr_t(&decoded), 0);
}

void Cancel(Request* request) {
    TextCancelDecode(Receive, request);
    Free(request);
}

}  // namespace

void FrDecodeText(HFrame frame, const uint16_t* string, uint32_t slot) {
    FrGetRecord(frame);
    ASSERT(string);
    Hash<Request>& requests = Requests();
    const uint32_t hash = KeyHash(frame, slot);
    if (Request* old = requests.Find(hash, [&](const Request* r) { return r->frame == frame && r->slot == slot; }))
        Cancel(old);
    auto* request = new (MEM_ALLOC(sizeof(Request), kMemZero)) Request;
    request->frame = frame;
    request->slot = slot;
    requests.Insert(request, hash);
    // The text may arrive before this returns, when all of it is cached.
    TextDecodeString(string, Receive, request);
}

void FrDecodeCancelFrame(HFrame frame) {
    Hash<Request>& requests = Requests();
    for (Request* r = requests.First(); r;) {
        Request* next = requests.Next(r);
        if (r->frame == frame)
            Cancel(r);
        r = next;
    }
}

uint32_t FrDecodePendingCount() { return Requests().Count(); }
