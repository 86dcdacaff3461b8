/*
 * Sends each buffer of command packets to the back end of the kind given. Also implements the null
 * back end, which walks a buffer packet by packet without drawing. Picks the process's back end
 * once, by sending adapter query 0 to each candidate in turn.
 */
#include "GrBackEnd.h"
#include "Dx9Ddi.h"
#include "EdError.h"
#include "GrPacket.h"
#include <cstring>

static GrNullBackEndObserver s_observer;

void GrNullBackEndSetObserver(GrNullBackEndObserver observer) { s_observer = observer; }

uint32_t GrNullBackEndExecute(uint32_t deviceIndex, uint32_t byteCount, const void* packets) {
    uint32_t result = kGrResultDone;
    // A test observer that returns true answers for the whole buffer, and nothing is walked.
    if (s_observer && s_observer(deviceIndex, byteCount, packets, &result))
        return result;
    auto* bytes = static_cast<const uint8_t*>(packets);
    result = kGrResultDone;
    // The walk stops once fewer bytes than a packet header remain, so an empty buffer answers
    // done.
    for (uint32_t at = 0; at + sizeof(GrPacket) <= byteCount;) {
        auto* packet = reinterpret_cast<const GrPacket*>(bytes + at);
        uint32_t advance = GrPacketAdvance(packet);
        ASSERT(advance >= sizeof(GrPacket) && advance <= byteCount - at);
        switch (packet->type) {
        case kGrPacketAdapterQuery:
        case kGrPacketModeQuery:
            result = kGrResultUnsupported;
            break;
        case kGrPacketReadPixels: {
            // No screen: the routine gets no source pixels.
            GrPacketReadPixelsRecord record;
            memcpy(&record, packet, sizeof record);
            record.copy(record.format, {record.width, record.height}, record.destination, nullptr, 0,
                        IMG_FORMAT_COUNT, {0, 0});
            result = kGrResultDone;
            break;
        }
        default:
            result = kGrResultDone;
            break;
        }
        at += advance;
    }
    // This is the last packet's result, since each case overwrites it.
    return result;
}

uint32_t GrBackEndExecute(uint32_t kind, uint32_t deviceIndex, uint32_t byteCount, const void* packets) {
    switch (kind) {
    case kGrBackEndDirect3D:
        return Dx9DdiExecute(deviceIndex, byteCount, packets);
    case kGrBackEndNull:
        return GrNullBackEndExecute(deviceIndex, byteCount, packets);
    }
    ASSERT(false);
    return kGrResultUnknown;
}

// The device thread's, remembered for the process.
static uint32_t s_chosen;

uint32_t GrBackEndChoose() {
    // Zero means not yet probed, because both kinds are nonzero.
    if (s_chosen)
        return s_chosen;
    static const uint32_t kCandidates[] = {kGrBackEndNull, kGrBackEndDirect3D};
    // This is the answer when no candidate qualifies.
    s_chosen = kGrBackEndDirect3D;
    for (uint32_t kind : kCandidates) {
        uint32_t flags = 0;
        GrPacketAdapterQueryRecord query = {{sizeof query, kGrPacketAdapterQuery}, 0, 0, nullptr, &flags, nullptr};
        // Unless an observer answers, the null back end returns unsupported to this query, so the
        // probe falls through to Direct3D.
        if (GrBackEndExecute(kind, 0, sizeof query, &query) == kGrResultDone && !(flags & 0x40000)) {
            s_chosen = kind;
            break;
        }
    }
    return s_chosen;
}
