#include "CptApi.h"
#include "CptSha.h"
#include "EdError.h"

void CptHash(uint32_t kind, void* digest, uint32_t count, const uint32_t lengths[], const void* const buffers[]) {
    switch (kind) {
    case kCptSha1:
        CptSha1Buffers(digest, count, lengths, buffers);
        return;
    case kCptSha256:
        CptSha256Buffers(digest, count, lengths, buffers);
        return;
    default:
        ASSERT(!"hash kind");
    }
}

void CptHashBuffer(uint32_t kind, void* digest, CptApi::CBuffer buffer) {
    CptHash(kind, digest, 1, &buffer.length, &buffer.data);
}
