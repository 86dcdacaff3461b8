/*
 * Pins each packet record to the 32-bit client's byte size, plus four bytes per pointer-wide field
 * in a 64-bit build, and works out how far a dispatcher steps past a packet in a queue.
 */
#include "GrPacket.h"
#include <cstring>

// The 32-bit client's sizes; a 64-bit build grows by 4 per pointer.
constexpr uint32_t kPointerExtra = sizeof(void*) - 4;
static_assert(sizeof(GrPacket) == 8);
static_assert(sizeof(GrPacketClearRecord) == 16);
static_assert(sizeof(GrPacketClipPlanesRecord) == 16);
static_assert(sizeof(GrPacketIdRecord) == 12);
static_assert(sizeof(GrPacketCursorRecord) == 20);
static_assert(sizeof(GrPacketWordRecord) == 12);
static_assert(sizeof(GrPacketDescriptionRecord) == 20 + 2 * kPointerExtra);
static_assert(sizeof(GrPacketWindowRecord) == 12 + kPointerExtra);
static_assert(sizeof(GrPacketFogRecord) == 24);
static_assert(sizeof(GrPacketFogRangeRecord) == 20);
static_assert(sizeof(GrPacketInputMethodRecord) == 20 + kPointerExtra);
static_assert(sizeof(GrPacketCreateDeviceRecord) == 16 + kPointerExtra);
static_assert(sizeof(GrPacketReadPixelsRecord) == 28 + 2 * kPointerExtra);
static_assert(sizeof(GrPacketRenderTargetRecord) == 16);
static_assert(sizeof(GrPacketViewportRecord) == 28);
static_assert(sizeof(GrPacketAdapterQueryRecord) == 28 + 3 * kPointerExtra);
static_assert(sizeof(GrPacketModeQueryRecord) == 32 + 4 * kPointerExtra);
static_assert(sizeof(GrPacketReleaseRecord) == 16);
static_assert(sizeof(GrPacketPerfGraphRecord) == 16 + kPointerExtra);
static_assert(sizeof(GrPacketWantedRecord) == 12);
static_assert(sizeof(GrPacketTextureChangedRecord) == 28);
static_assert(sizeof(GrPacketBatchRecord) == 16);
static_assert(sizeof(GrPacketShaderRecord) == 16);
static_assert(sizeof(GrPacketTextureSetRecord) == 16);
static_assert(sizeof(GrPacketDrawRecord) == 48 + kPointerExtra);
#if UINTPTR_MAX == 0xffffffffu
// On a 32-bit build kPointerExtra is zero, so the draw record must be exactly the client's 48
// bytes.
static_assert(sizeof(GrPacketDrawRecord) == 48);
#endif

uint32_t GrPacketAdvance(const GrPacket* packet) {
    if (packet->type != kGrPacketDrawBatch)
        return packet->size;
    uint32_t batchSize;
    // Offset 12 is totalSize, after the 8-byte header and the ambient word; memcpy reads it
    // without casting to GrPacketBatchRecord. Example: a batch whose header size is 16 and
    // totalSize 400 advances 400 bytes, past its sub-packets.
    memcpy(&batchSize, reinterpret_cast<const uint8_t*>(packet) + 12, 4);
    return batchSize;
}
