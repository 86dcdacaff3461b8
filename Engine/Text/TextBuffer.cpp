#include "TextLocal.h"
#include "EdError.h"
#include "Mem.h"
#include <new>

using Text::CBuffer;

// At most this many idle buffers are kept from one frame to the next, so a
// frame that encodes no more strings than this allocates nothing once the
// arrays have grown.
constexpr uint32_t kKeptBuffers = 16;

// The caller empties the array before writing.
Array<uint16_t>* TextBufferTake(TextContext* context) {
    CBuffer* buffer = ListFirstAs<CBuffer>(&context->freeBuffers);
    if (buffer) {
        ASSERT(context->freeCount);
        --context->freeCount;
    } else {
        buffer = new (MEM_ALLOC(sizeof(CBuffer), kMemZero)) CBuffer;
    }
    ListInsert(&context->handedOut, buffer, kListBefore, nullptr);
    ++context->handedOutCount;
    return &buffer->words;
}

static void FreeBuffer(CBuffer* buffer) {
    ListUnlink(&buffer->link);
    buffer->~CBuffer();
    MemFree(buffer);
}

void TextReleaseBuffers() {
    TextContext* context = TextContextGet();
    ListMoveRange(&context->freeBuffers, &context->handedOut, nullptr, nullptr, kListBefore, nullptr);
    context->freeCount += context->handedOutCount;
    context->handedOutCount = 0;
    // The longest idle go first; the ones this frame used stay.
    while (context->freeCount > kKeptBuffers) {
        FreeBuffer(ListFirstAs<CBuffer>(&context->freeBuffers));
        --context->freeCount;
    }
}

void TextBuffersFree(TextContext* context) {
    while (CBuffer* buffer = ListFirstAs<CBuffer>(&context->handedOut))
        FreeBuffer(buffer);
    while (CBuffer* buffer = ListFirstAs<CBuffer>(&context->freeBuffers))
        FreeBuffer(buffer);
    context->handedOutCount = 0;
    context->freeCount = 0;
}
