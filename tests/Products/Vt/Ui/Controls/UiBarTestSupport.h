#pragma once
#include "../../../../Engine/Controls/CtlTestSupport.h"
#include "File.h"
#include "FrLocal.h"
#include "FrModel.h"
#include "GrTex.h"
#include "GrTransform.h"
#include <cmath>
#include <string>
#include <vector>

// The product's small controls under a parent P on the input fixture: the
// layers they painted, the models in them, and time steps of exact lengths.
namespace UiBarTest {

using namespace CtlTest;

class UiBars : public CtlControls {
protected:
    // One time step of exactly that many seconds to every frame that asked.
    static void Step(float seconds) {
        FrTimeStepRecord record = {seconds, seconds, 0};
        FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&record), 0);
    }
    // Steps of at most 1/100 s up to the total.
    static void Run(float total) {
        while (total > 1e-6f) {
            float dt = total < 0.01f ? total : 0.01f;
            Step(dt);
            total -= dt;
        }
    }
    HFrame Bar(FrProc proc, uint32_t style, Vec2 size, float x0 = 100) {
        HFrame f = FrCreate(parent, style, 2, proc, 0, nullptr);
        FrSetRect(f, {x0, 350}, size);
        FrLayoutAll();
        return f;
    }
};

// The content file's name of an id.
inline std::wstring FileName(uint32_t id) {
    wchar_t name[4] = {};
    FileIdToName(id, name);
    return name;
}

// The data id of the texture a file id was loaded into by the frame layer's
// texture cache; 0 when it was not loaded.
inline uint32_t CachedTextureId(uint32_t fileId) {
    HHandle texture = FrTextureCacheFind(FileName(fileId).c_str());
    return texture ? GrTextureGetDataId(texture) : 0;
}

// The data id of the one texture of a model's part.
inline uint32_t TextureIdOf(HHandle model, uint32_t part = 0) {
    GrModel* m = GrModelFromHandle(model);
    GrMaterialInfo info = {};
    GrMaterialGetInfo(m->parts[part].material, &info);
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    DdiMaterialGetTextureIds(info.textureSetId, &count, &ids);
    return count == 1 ? ids[0] : 0;
}

inline uint32_t AlphaOf(HHandle model, uint32_t part = 0) { return GrModelFromHandle(model)->parts[part].colour[3]; }

// 0xAARRGGBB of a part's colour.
inline uint32_t ColourOf(HHandle model, uint32_t part = 0) {
    const uint8_t* c = GrModelFromHandle(model)->parts[part].colour;
    return uint32_t(c[3]) << 24 | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
}

// Palette entry 0 of a model applied to a point.
inline Vec2 ModelPoint(HHandle model, Vec2 p) {
    GrTransformPush(kGrTransformWorld);
    GrModelLoadTransform(model, 0);
    const GrXform* x = GrTransformGetCurrent(kGrTransformWorld);
    Vec2 out = {x->m[0][0] * p.x + x->m[0][1] * p.y + x->m[0][3], x->m[1][0] * p.x + x->m[1][1] * p.y + x->m[1][3]};
    GrTransformPop(kGrTransformWorld, 1);
    return out;
}

// The corners of every part of a geometry-set model, part after part.
inline std::vector<std::vector<Corner>> PartCorners(HHandle model) {
    GrModel* m = GrModelFromHandle(model);
    std::vector<std::vector<Corner>> out;
    for (uint32_t p = 0; p < m->parts.Count(); ++p) {
        const GrGeosetData* d = m->parts[p].geoset->data;
        std::vector<Corner> corners;
        for (uint32_t i = 0; i < d->vertexCount; ++i) {
            float f[5];
            memcpy(f, &d->vertices[i * d->stride], 20);
            corners.push_back({f[0], f[1], f[3], f[4]});
        }
        out.push_back(corners);
    }
    return out;
}

// The texture u that a one-part bar model shows at x, from the quad (four
// corners each, x0 and x1 ends at corners 0 and 1) that covers it; NaN
// where no quad does.
inline float UAt(const std::vector<Corner>& corners, float x) {
    for (size_t q = 0; q + 3 < corners.size(); q += 4) {
        const Corner& a = corners[q];
        const Corner& b = corners[q + 1];
        if (x >= a.x && x <= b.x && b.x > a.x)
            return a.u + (b.u - a.u) * (x - a.x) / (b.x - a.x);
    }
    return std::nanf("");
}

}  // namespace UiBarTest
