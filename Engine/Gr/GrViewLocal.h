#pragma once
#include "Array.h"
#include "GrId.h"
#include "GrView.h"

// The view object's record, for the module and its tests.
class GrView final : public CIGrIdObject {
public:
    float depth = 0;  // from the near plane's centre to the far corners' centroid
    GrXform view{};
    GrXform projection{};
    GrPlane planes[5] = {};
    Vec3 points[5] = {};  // the eye, then the far corners
    Array<float> occluders{256};  // four floats a plane, five planes per quad
    GrView* nextFree = nullptr;  // link of the free list
};

// The head of the free list (null when empty), for tests.
GrView* GrViewFirstFree();
