#pragma once
#include "AvShadow.h"
#include "MapOverlay.h"
#include <cstdint>

// The shadow record behind an HShadow, for the module and its tests.

class CAvShadow : public CRefObject {
public:
    ~CAvShadow() override;

    float boundRadius = 0, boundHeight = 0;  // R and H of the projection
    float radiusSeen = 0, heightSeen = 0;    // the largest since the bounds last changed
    float fade = 1;                          // overlay alpha factor 0..1
    float fadeRate = 0;                      // per second; positive fades out
    float alpha = 1;                         // the last update's, distance and fade together
    HMapOverlay overlay = nullptr;
    Vec3 position = {};
    float key = 0;   // squared distance to the focus + 0.0001; 0 for a priority shadow
    uint32_t dirty = 1;
    int32_t row = -1, index = -1;  // pool row and texture; -1, -1 a blob
    int32_t target = -1;           // row taken at the next swap
    uint32_t pending = 0;
    uint32_t priority = 0;
    uint32_t registered = 0;  // large shadows never are
    uint32_t framesSinceGrowth = 0;
};

enum : uint32_t {
    kAvShadowBlobFile = 9087,
    kAvShadowSharedSide = 256,
    kAvShadowMaxRows = 1,  // each quality has one size class
};

CAvShadow* AvShadowOf(HShadow shadow);

// For tests and the benchmark.
struct AvShadowPoolInfo {
    uint32_t rows;
    uint32_t count[kAvShadowMaxRows], width[kAvShadowMaxRows], height[kAvShadowMaxRows];
    uint32_t freeCount[kAvShadowMaxRows], reserved[kAvShadowMaxRows];
    uint32_t hasSharedTarget;
    uint32_t registered, pending;
};
void AvShadowTestPool(AvShadowPoolInfo* out);
// The silhouettes rendered since the views started.
uint32_t AvShadowTestRenderCount();
// The pool texture of a silhouette shadow (no new reference), else null.
HHandle AvShadowTestTexture(HShadow shadow);
HHandle AvShadowTestBlobTexture();
HHandle AvShadowTestSharedTarget();
