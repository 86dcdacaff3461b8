#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"
#include "Handle.h"
#include "RtlMath.h"

// The model view: one animated model inside the frame, seen from its own
// eye and lit by its own directional light, drawn in the frame's render
// pass. A window gives it a model (code 73) and a light with a non-zero
// intensity (code 71) before the frame is first drawn; eye and target
// start at the origin. Create it with style kFrStyleViewport so that the
// frame hears the render pass:
// FrCreate(parent, kFrStyleViewport, id, Ctl3dModelProc, 0, name).

// Colours: the low three bytes are blue, green, red. Both intensities 0
// leave the view without a light.
struct Ctl3dModelLight {
    uint32_t colourB;
    float intensityB;
    Vec3 direction;
    uint32_t colourA;
    float intensityA;
};
static_assert(sizeof(Ctl3dModelLight) == 28);

struct Ctl3dModelSequence {
    uint32_t flags;  // the model's play flags
    uint32_t id;
};

inline constexpr FrCode<const Vec3*> kCtl3dModelSetEye{70};
inline constexpr FrCode<const Ctl3dModelLight*> kCtl3dModelSetLight{71};
inline constexpr FrCode<FrNone, HHandle*> kCtl3dModelGetModel{72};  // the shown HModel (borrowed) or 0
inline constexpr FrCode<const wchar_t*> kCtl3dModelSetModel{73};    // the file name
inline constexpr FrCode<const Ctl3dModelSequence*> kCtl3dModelPlaySequence{74};
inline constexpr FrCode<const Vec3*> kCtl3dModelSetTarget{75};

uintptr_t Ctl3dModelProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

void Ctl3dModelSetEye(HFrame view, float x, float y, float z);
void Ctl3dModelSetTarget(HFrame view, float x, float y, float z);
void Ctl3dModelSetLight(HFrame view, Vec3 direction, uint32_t colourA, float intensityA, uint32_t colourB,
                        float intensityB);
void Ctl3dModelSetModel(HFrame view, const wchar_t* fileName);
void Ctl3dModelPlaySequence(HFrame view, uint32_t id, uint32_t flags);
