#include "RtlMath.h"
#include "TrnLocal.h"

// The level of detail of the displayed chunks: how far each is from the
// camera in whole chunks (its ring), which decides between the near mesh,
// full resolution and a decimated selection, and when it is retextured.

constexpr uint32_t kNearWanted = 0x1;  // ring 0, near mesh not built
constexpr uint32_t kNearRing = 0x4000;  // drawn at full resolution

static float s_distanceScale = 1.0f;

// How far past a chunk's edge the camera may be and still see ring 0, by
// texture detail.
static const float kRingThresholds[5] = {1535.69287f, 1535.69287f, 3071.69287f, 3071.69287f, 3071.69287f};

void TrnSetLodScale(TrnTerrain* terrain, float scale) {
    s_distanceScale = MathRcpEstimate(scale > 0.1f ? scale : 0.1f);
    if (terrain)
        terrain->update.flags |= kTrnUpdateRescan;
}

float TrnGetLodScale() {
    return s_distanceScale;
}

uint32_t TrnChunkRingUpdate(TrnChunk* chunk, const TrnTerrain* terrain, const float camera[3]) {
    ASSERT(chunk && terrain && camera && terrain->tex.textureDetail <= 4);
    const float left = chunk->originX;
    const float north = chunk->originY;
    float dx = 0;
    if (camera[0] > left + 3072.0f)
        dx = camera[0] - (left + 3072.0f);
    else if (camera[0] < left)
        dx = left - camera[0];
    float dy = 0;
    if (camera[1] > north)
        dy = camera[1] - north;
    else if (camera[1] < north - 3072.0f)
        dy = (north - 3072.0f) - camera[1];
    const float d = (dx > dy ? dx : dy) * s_distanceScale;
    chunk->metric = d;
    int32_t ring = 0;
    if (d > 0) {
        const float beyond = d - kRingThresholds[terrain->tex.textureDetail];
        // Whole chunks past the threshold, at most 3: compared before
        // rounding, so that no distance reaches the rounding helper's limit.
        ring = beyond <= 0 ? 0 : beyond > 3.0f * 3072.0f ? 3 : MathCeilI(beyond / 3072.0f);
        ring = ring < 3 ? ring : 3;
    }
    const int32_t old = chunk->ring;
    chunk->ring = ring;
    const uint32_t before = chunk->state;
    if (terrain->tex.textureDetail >= 2) {
        if (ring == 0) {
            if (!(before & uint32_t(kTrnChunkNear)))
                chunk->state |= kNearWanted;
            chunk->state |= uint32_t(kTrnChunkNear) | kNearRing;
            return before & kNearRing ? 0 : 1;
        } else {
            chunk->state &= ~(kNearWanted | uint32_t(kTrnChunkNear) | kNearRing);
            if (before & kNearRing)
                return 1;
        }
    } else if (ring == 0) {
        chunk->state = (chunk->state | kNearRing) & ~(kNearWanted | uint32_t(kTrnChunkNear));
    } else {
        chunk->state &= ~(kNearWanted | uint32_t(kTrnChunkNear) | kNearRing);
    }
    return ring != old ? 2 : 0;
}
